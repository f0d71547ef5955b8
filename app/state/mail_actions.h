#pragma once
#include "core/export.h"
#include "model/attachment_info.h"
#include "model/mail_folder.h"
#include "model/mail_item.h"
#include "model/outgoing.h"
#include "state/state_part.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

class MailBackend;
class MailListState;
class SyncEngine;

// The mail actions of the list and the reading pane, one mail or the checked ones: every action
// writes through the mail's backend, reloads the lists and notifies; a failure becomes the
// error-bar text behind the action's prefix.
//
// Aspects: none of its own (the list's, the bars' and the accounts' through their parts).
class TOLVI_EXPORT MailActions : private StatePart {
public:
    MailActions(StateContext &context, MailListState &list, SyncEngine &sync);

    QCoro::Task<> open(MailItem mail);
    QCoro::Task<> openById(qint64 id);
    QCoro::Task<> markRead(MailItem mail);
    QCoro::Task<> markUnread(MailItem mail);
    QCoro::Task<> toggleFlag(MailItem mail);
    QCoro::Task<> trash(MailItem mail);
    QCoro::Task<> moveTo(MailItem mail, MailFolder folder);
    // The bytes; StateException "Hesap bulunamadı" when the account is unknown.
    QCoro::Task<QByteArray> attachment(MailItem mail, AttachmentInfo info);
    // The inline images of the open mail, fetched together: the bytes per part in the order
    // asked, none for one that could not be had. Quiet: a failure reaches no bar.
    QCoro::Task<QList<std::optional<QByteArray>>> inlineParts(MailItem mail, QList<AttachmentInfo> infos);
    // Rethrows every failure unchanged; a quick quiet sync follows a success (with autoSync).
    // Returns what the user reads beyond "sent" ('' for nothing): a Sent copy that the server
    // refused, also put in the error bar.
    QCoro::Task<QString> send(Outgoing outgoing);
    QCoro::Task<> bulkTrash();
    QCoro::Task<> bulkFlag();
    QCoro::Task<> bulkSeen(bool seen);

private:
    using BulkAction = std::function<QCoro::Task<>(MailItem, MailBackend *)>;
    using ServerStep = std::function<QCoro::Task<>(MailBackend *, MailItem)>;
    // A change on the server: with no account it is skipped; a removal (move or delete) that
    // has no account fails instead, and one that succeeds closes the mail when it is open.
    enum class StepKind { change, removal };

    QCoro::Task<> markSeenOnServer(MailItem mail, MailBackend *backend);
    // Runs the server step of a one-mail action, then reloads and notifies; a failure goes to
    // the error bar behind prefix.
    QCoro::Task<> serverAction(MailItem mail, ServerStep step, QString prefix, StepKind kind);
    QCoro::Task<> bulk(BulkAction action, QString prefix, bool closesOpenMail = false);

    MailListState &list_;
    SyncEngine &sync_;
};
