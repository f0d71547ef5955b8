#pragma once
#include "core/export.h"
#include "state/state_aspects.h"

#include <QList>
#include <QPointer>
#include <QString>

class WindowCommands;

// One key of the list: the keys as the screens write them (keyText), read from the command's
// action.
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

// The keyboard shortcuts section: every command of the window's registry that has keys, under
// its group in the order the list describes them (one it does not name last under "Genel", in
// the registry's order), then the keys of the composer and of the assistant's input
// (ui/commands/editor_keys.h).
// Nothing here can be changed.
class TOLVI_EXPORT ShortcutsTabViewModel {
public:
    static constexpr StateAspects kAspects = StateAspect::none;
    explicit ShortcutsTabViewModel(WindowCommands *commands) : commands_(commands) {}

    QList<ShortcutGroup> groups() const;

private:
    QPointer<WindowCommands> commands_;
};
