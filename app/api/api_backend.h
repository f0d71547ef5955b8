#pragma once
#include "api/tolvi_api.h"
#include "core/async.h"
#include "core/export.h"
#include "core/json_fwd.h"
#include "mail/mail_backend.h"
#include "model/new_mail.h"
#include "store/db.h"
#include "store/uid_set.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>

class AppDb;
class SecureStore;
class StoreWriter;

// The UIDs of a UID-set text ("1:5,9"): comma-separated single UIDs and inclusive ranges
// low:high. Empty and unparsable pieces and ranges whose high end is below the low end add
// nothing. Ranges stay ranges, so "1:4294967295" costs one entry.
TOLVI_EXPORT UidSet parseUidSet(const QString &text);

// The backend of accounts on our mail service. It keeps each account's session token in the
// secure store, mirrors folders and messages into the store with the service's paged cursor
// sync, refreshes contacts, directory and signatures, and carries flags, moves, deletions and
// sending to the service with one request each.
class TOLVI_EXPORT ApiBackend : public MailBackend {
public:
    // The largest total of attachment bytes that send accepts (25 MiB).
    static constexpr qint64 kMaxAttachmentBytes = 26'214'400;
    // Pages of one folder fetched by one sync; the rest follows on the next sync.
    static constexpr int kMaxPagesPerSync = 20;
    // Mails of a page stored in one transaction.
    static constexpr int kPageChunk = 10;

    // Reads go through db, pages and bodies are stored through writer (a connection to the same file).
    ApiBackend(AppDb &db, StoreWriter &writer, SecureStore &store, TolviApiOptions apiOptions = {});
    ~ApiBackend() override;
    ApiBackend(const ApiBackend &) = delete;
    ApiBackend &operator=(const ApiBackend &) = delete;

    // The one client of the service in this window; the AI client, the translator and the
    // import reach the service through it.
    TolviApi &api() { return *api_; }

    // The stored session token; ApiException 401 "no_session" when there is none.
    QCoro::Task<QString> token(Account account);
    // Signs in, stores the session token and returns the service's account object.
    QCoro::Task<Json> login(Account account, QString password);
    // Ends the session on the service when it can and always forgets the token. Never fails.
    QCoro::Task<> logout(Account account);

    // Every folder but trash, or only the inbox when quick and the inbox is known locally;
    // a full sync also refreshes contacts, directory and signatures. A missing session fails
    // without recording an error; every other failure is recorded on the account.
    QCoro::Task<QList<qint64>> syncAccount(Account account, std::function<void(QString)> progress,
                                           SyncOptions options = {}) override;
    QCoro::Task<std::optional<MailItem>> ensureBody(MailItem mail) override;
    QCoro::Task<QByteArray> attachment(MailItem mail, AttachmentInfo info) override;
    // The local row goes once the service moved it; it comes back at the target's next sync.
    QCoro::Task<> moveTo(MailItem mail, MailFolder folder) override;
    QCoro::Task<> moveToTrash(MailItem mail) override;
    // The local row changes first and stays changed when the service call fails.
    QCoro::Task<> setSeen(MailItem mail, bool seen) override;
    QCoro::Task<> setFlagged(MailItem mail, bool flagged) override;
    // One request; attachments above kMaxAttachmentBytes in total are refused before it.
    QCoro::Task<> send(Outgoing outgoing) override;

    // The service's full-text search: local ids of the hits in hit order; hits not yet held
    // are stored (unclassified, marked "arama"), hits in folders not held are skipped.
    QCoro::Task<QList<qint64>> searchServer(Account account, QString query);

    // The record of a service message, with its Reply-To and References and without the
    // attachment list (23 columns). Throws ApiFormatException when `uid` is missing or not a
    // number. now is taken for a missing or unparsable date.
    static NewMail row(const Account &account, qint64 folderId, const Json &message, qint64 now);
    // "Name <address>, address" of a list of {name, email} objects; '' for none.
    static QString addrs(const Json &list);

private:
    QCoro::Task<QList<qint64>> syncFolder(QString token, Account account, qint64 folderId, QString path);
    QCoro::Task<> syncDirectoryData(QString token, Account account);
    // The mail's account and folder as stored, or none when either row is gone.
    std::optional<std::pair<Account, MailFolder>> where(const MailItem &mail);
    QCoro::Task<> flags(MailItem mail, QStringList add, QStringList remove);

    AppDb &db_;
    StoreWriter &writer_;
    SecureStore &store_;
    std::unique_ptr<TolviApi> api_;
    // Work handed to the parse pool or the writer may end after this backend: coroutines check
    // it after those waits before they touch the backend again.
    AliveToken alive_;
};
