#pragma once
#include "core/export.h"
#include "model/mail_item.h"
#include "ui/palette/palette_item.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <optional>

class AppState;
class QAction;
class WindowCommands;

// What the command palette lists, computed from the window's state on every rebuild: the
// entries of the open mail, the window's commands, the smart views and every folder of every
// account; with two characters or more also the store's matching mails and a question to the
// assistant. The entries of the open mail and the window's commands are the window's actions
// (their text, icon, keys and what they run), listed while they can run; the others reach the
// state, starting coroutines without awaiting them. The store's search is asked once per query
// while the palette is open.
class TOLVI_EXPORT PaletteViewModel {
public:
    static constexpr int kMaxShort = 40;   // entries shown below two characters
    static constexpr int kMaxCommands = 6; // command entries beside the mails
    static constexpr int kMaxMails = 6;

    PaletteViewModel(AppState &state, WindowCommands &commands);

    // The command entries, in their fixed order.
    QList<PaletteItem> commands() const;
    // The shown list for the text of the search field.
    QList<PaletteItem> results(const QString &text);

private:
    QList<PaletteItem> mailCommands(const MailItem &mail) const;
    // The entry of the command id, or none while it cannot run.
    std::optional<PaletteItem> commandEntry(const char *id, const QString &detail, const QString &group) const;
    QList<PaletteItem> windowCommands() const;
    QList<PaletteItem> places() const;
    const QList<MailItem> &searchMails(const QString &query);
    PaletteItem mailEntry(const MailItem &mail) const;
    PaletteItem questionEntry(const QString &query) const;

    QPointer<AppState> state_;
    QPointer<WindowCommands> commands_;
    QHash<QString, QList<MailItem>> searched_;
};
