#pragma once
#include "core/export.h"
#include "state/state_aspects.h"

#include <QList>
#include <QPointer>
#include <QString>

class WindowCommands;

// One key of the list: the keys as the desktop writes them, read from the command's action.
struct ShortcutLine {
    QString id;
    QString keys;
    QString description;
    bool operator==(const ShortcutLine &) const = default;
};

struct ShortcutGroup {
    QString title;
    QList<ShortcutLine> lines;
    bool operator==(const ShortcutGroup &) const = default;
};

// The keyboard shortcuts section: every command of the window's registry that has keys, in the
// registry's order, under the group its id belongs to ("Genel" for one the table does not name),
// then the keys of the composer and of the assistant's input (ui/commands/editor_keys.h).
// Nothing here can be changed.
class TOLVI_EXPORT ShortcutsTabViewModel {
public:
    static constexpr StateAspects kAspects = StateAspect::none;
    explicit ShortcutsTabViewModel(WindowCommands *commands) : commands_(commands) {}

    QList<ShortcutGroup> groups() const;

private:
    QPointer<WindowCommands> commands_;
};
