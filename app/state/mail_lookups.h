#pragma once
#include "core/export.h"
#include "model/contact.h"
#include "model/mail_item.h"
#include "store/app_db.h"
#include "state/latest_read.h"
#include "state/state_part.h"

#include <QHash>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

// What the reading pane shows of the open mail beyond the mail itself.
struct MailConversation {
    qint64 mailId = 0;
    QList<MailItem> thread; // oldest first, the mail among them; empty for a mail not stored
    bool senderKnown = false; // a contact has exactly the sender's address
};

// The reads the screens show beside the state's own data, run on the store's reader so that
// nothing of them waits on the window's connection while the user types or the window redraws.
// Each read checks its ticket on the reader and skips its work when a newer one was asked
// (an empty answer, which the caller drops anyway). None of them changes the state.
class TOLVI_EXPORT MailLookups : private StatePart {
public:
    using Ticket = LatestRead::Ticket;

    explicit MailLookups(StateContext &context) : StatePart(context) {}

    // One stored mail by id (a single row of the window's connection); none when not stored.
    std::optional<MailItem> mail(qint64 id);
    // The mail's conversation (ThreadQuery) and whether its sender is a contact.
    QCoro::Task<MailConversation> conversation(MailItem mail, Ticket ticket = {});
    // The stored mails of ids without their bodies; an id that is not stored is left out.
    QCoro::Task<QHash<qint64, MailItem>> mailsById(QList<qint64> ids, Ticket ticket = {});
    // The newest mails matching the search text, as the list's search finds them.
    QCoro::Task<QList<MailItem>> searchMails(QString query, int limit, Ticket ticket = {});
    // The address book: the contacts of every account (AppDb::contacts).
    QCoro::Task<QList<Contact>> contacts(QString search, Ticket ticket = {});
    // Addresses matching the query from contacts, directories and senders (AppDb::suggestAddresses).
    QCoro::Task<QList<DirectoryEntry>> addresses(QString query, int limit, Ticket ticket = {});
    // The company directory of each account, in the order given.
    QCoro::Task<QList<QList<DirectoryEntry>>> directories(QList<qint64> accountIds, Ticket ticket = {});
};
