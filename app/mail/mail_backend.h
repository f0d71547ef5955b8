#pragma once
#include "core/export.h"
#include "model/account.h"
#include "model/attachment_info.h"
#include "model/mail_folder.h"
#include "model/mail_item.h"
#include "model/outgoing.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

struct SyncOptions {
    bool quick = false; // a shorter pass; each backend says what it leaves out
    bool withSent = false; // a quick pass takes the Sent folder too (after a send, for its copy)
};

// What every account's backend offers; the application state and the composer reach mail only
// through it, whatever kind of account they hold. Failures escape as exceptions derived from
// Failure carrying a ready message.
class TOLVI_EXPORT MailBackend {
public:
    virtual ~MailBackend() = default;

    // The row ids of the mails that this run newly stored. progress receives short status texts.
    // The backend records success or failure on the account in the store and lets the failure escape.
    virtual QCoro::Task<QList<qint64>> syncAccount(Account account, std::function<void(QString)> progress,
                                                   SyncOptions options = {}) = 0;
    // The mail with its full body: fetched and stored when hasBody is false, then re-read from the
    // store (none when the row vanished meanwhile); the given mail when nothing needs fetching.
    virtual QCoro::Task<std::optional<MailItem>> ensureBody(MailItem mail) = 0;
    // The bytes of one attachment of the mail.
    virtual QCoro::Task<QByteArray> attachment(MailItem mail, AttachmentInfo info) = 0;
    // The bytes of several parts of one mail, in the order asked; none for a part that could not
    // be had. One part at a time through attachment() unless the backend can do better.
    virtual QCoro::Task<QList<std::optional<QByteArray>>> parts(MailItem mail, QList<AttachmentInfo> infos);
    // To another folder of the mail's account.
    virtual QCoro::Task<> moveTo(MailItem mail, MailFolder folder) = 0;
    // Into the account's trash folder where the backend has one, else removed.
    virtual QCoro::Task<> moveToTrash(MailItem mail) = 0;
    virtual QCoro::Task<> setSeen(MailItem mail, bool seen) = 0;
    virtual QCoro::Task<> setFlagged(MailItem mail, bool flagged) = 0;
    // Sends from outgoing.account.
    virtual QCoro::Task<> send(Outgoing outgoing) = 0;
};
