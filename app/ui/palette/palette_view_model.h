#pragma once
#include "core/export.h"
#include "state/state_aspects.h"
#include "model/mail_item.h"
#include "state/latest_read.h"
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
// state, starting coroutines without awaiting them. The store's search runs on the store's
// reader after a pause in typing, once per query while the palette is open; until its answer
// arrives the mails of the newest answer stay listed, and an answer for an older text is dropped.
class TOLVI_EXPORT PaletteViewModel {
public:
    // What changes what the entries say or which there are.
    static constexpr StateAspects kAspects = StateAspect::accounts | StateAspect::folders | StateAspect::selection | StateAspect::settings
                                              | StateAspect::services | StateAspect::chat;
    static constexpr int kMaxShort = 40;   // entries shown below two characters
    static constexpr int kMaxCommands = 6; // command entries beside the mails
    static constexpr int kMaxMails = 6;

    PaletteViewModel(AppState &state, WindowCommands &commands);

    // The command entries, in their fixed order.
    QList<PaletteItem> commands() const;
    // The shown list for the text of the search field; asks the store's search when the
    // text's mails are not known yet.
    QList<PaletteItem> results(const QString &text);
    // Its arrived() follows each answer of the mail search: the list is to be built again.
    LatestRead &mailSearch() { return mailSearch_; }

private:
    QList<PaletteItem> mailCommands(const MailItem &mail) const;
    // The entry of the command id, or none while it cannot run.
    std::optional<PaletteItem> commandEntry(const char *id, const QString &detail, const QString &group) const;
    QList<PaletteItem> windowCommands() const;
    QList<PaletteItem> places() const;
    // The query's mails when known, else the newest answer's while the query's is asked.
    QList<MailItem> searchMails(const QString &query);
    void forgetMailSearch();
    PaletteItem mailEntry(const MailItem &mail) const;
    PaletteItem questionEntry(const QString &query) const;

    QPointer<AppState> state_;
    QPointer<WindowCommands> commands_;
    QHash<QString, QList<MailItem>> searched_;
    QString asked_;    // the query whose answer is awaited
    QString answered_; // the query of the newest answer
    LatestRead mailSearch_;
};
