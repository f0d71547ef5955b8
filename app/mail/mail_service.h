#pragma once
#include "auth/oauth_service.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/export.h"
#include "discovery/server_discovery.h"
#include "mail/mail_backend.h"
#include "mail/mail_service_exception.h"
#include "mail/recipient.h"
#include "model/new_mail.h"
#include "net/imap/imap_client.h"
#include "net/imap/imap_types.h"
#include "net/smtp/smtp_client.h"
#include "net/timeouts.h"
#include "store/db.h"

#include <QHash>
#include <QList>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>

class AppDb;
class MimeMessage;
class QElapsedTimer;
class SecureStore;
class StoreWriter;

// A MailServiceException raised because signing in failed: the server refused the login, no
// password is stored, or no OAuth access token could be had. needsReconnect() is the
// OAuthException's own: the account must be signed in again before it can sync.
class TOLVI_EXPORT MailAuthException : public MailServiceException {
public:
    MailAuthException(QString message, bool needsReconnect);
    ~MailAuthException() override;
    bool needsReconnect() const noexcept { return needsReconnect_; }

private:
    bool needsReconnect_;
};

// How many of the newest messages a folder's first sync takes.
struct SyncWindows {
    int inbox = 400;
    int folder = 150; // every folder but the inbox
};

// How a sync fetches the bodies of new messages: UIDs per whole-message UID FETCH, how many
// such fetches are on the wire at once (pipelined; each holds a batch of raw bytes once read),
// and how many parsed mails may wait on the store writer (at least one batch), which takes
// those waiting into one transaction. A sync of several folders shares them out among up to
// `sessions` IMAP sessions of its own, each folder synced whole on one of them.
struct SyncPipeline {
    int batch = 25;
    int inFlight = 3;
    int queuedMails = 400;
    int sessions = 2;
};

// One step of a folder's sync and how long the sync waited for it, for a trace of where the
// time goes. stage is one of "select", "headers", "bodies" (a batch's whole-message answer),
// "parse", "store" (its transactions on the writer) and "flags"; batch counts from 0 for the
// steps of a batch and is -1 otherwise; bytes are the raw bytes of the answer where known.
struct SyncStep {
    QString folder;
    const char *stage = "";
    int batch = -1;
    int messages = 0;
    qint64 bytes = 0;
    double ms = 0;
};

// What a MailService may be given instead of its defaults (tests scale the time-outs down, the
// benchmark widens the windows and traces the steps).
struct MailServiceOptions {
    net::Timeouts timeouts;
    imap::Limits imapLimits;
    OAuthServiceOptions oauth;
    SyncWindows windows;
    SyncPipeline pipeline;
    Clock clock = systemClock();
    std::function<void(const SyncStep &)> trace; // called on the loop after each step
};

// The IMAP/SMTP backend of every account that is neither on our own service nor a local archive.
// No connection is kept between calls: every operation connects, signs in, works and closes; the
// closing step runs in the background and never fails an operation.
class TOLVI_EXPORT MailService : public MailBackend {
public:
    // Sync limits (the windows are in SyncWindows).
    static constexpr qint64 kMaxSyncBodyBytes = 614'400; // larger bodies wait for ensureBody
    // A sync opens its further sessions (SyncPipeline::sessions) only for this many folders or
    // more: a quick sync's one or two folders are not worth another sign-in.
    static constexpr size_t kFoldersForMoreSessions = 4;

    // Reads go through db, batches are stored through writer (a connection to the same file).
    MailService(AppDb &db, StoreWriter &writer, SecureStore &store, MailServiceOptions options = {});
    ~MailService() override;
    MailService(const MailService &) = delete;
    MailService &operator=(const MailService &) = delete;

    // The account wizard's server discovery (see discovery/server_discovery.h).
    static QCoro::Task<std::optional<ServerSettings>> discover(QString email, DiscoveryEndpoints endpoints = {})
    {
        return discoverServerSettings(std::move(email), std::move(endpoints));
    }
    static QCoro::Task<bool> tlsReachable(QString host, int port,
                                          std::chrono::milliseconds timeout = discovery_config::kTlsProbeTimeout)
    {
        return ::tlsReachable(std::move(host), port, timeout);
    }

    // Signs in to IMAP and then to SMTP with the given secret and closes both; the first
    // sign-in failure is thrown.
    static QCoro::Task<> testAccount(Account account, QString secret, net::Timeouts timeouts = {});
    // A connected, signed-in client. Failures are MailServiceExceptions with ready texts.
    static QCoro::Task<std::unique_ptr<imap::Client>> openImap(Account account, QString secret,
                                                               net::Timeouts timeouts = {},
                                                               imap::Limits limits = {});
    static QCoro::Task<std::unique_ptr<smtp::Client>> openSmtp(Account account, QString secret,
                                                               net::Timeouts timeouts = {});

    // The secret to sign in with: the stored password, or an OAuth access token.
    QCoro::Task<QString> password(Account account);
    // Created on first use; the application state and the account wizard reach OAuth here.
    OAuthService &oauth();

    // The addresses of an address list (split outside quotes and angle brackets). A piece that
    // is not one plausible address fails the whole call with "Geçersiz adres: " and the piece.
    static QList<Recipient> parseAddresses(const QString &text);

    QCoro::Task<QList<qint64>> syncAccount(Account account, std::function<void(QString)> progress,
                                           SyncOptions options = {}) override;
    QCoro::Task<std::optional<MailItem>> ensureBody(MailItem mail) override;
    QCoro::Task<QByteArray> attachment(MailItem mail, AttachmentInfo info) override;
    // On one connection, the whole message fetched once.
    QCoro::Task<QList<std::optional<QByteArray>>> parts(MailItem mail, QList<AttachmentInfo> infos) override;
    QCoro::Task<> moveTo(MailItem mail, MailFolder folder) override;
    QCoro::Task<> moveToTrash(MailItem mail) override;
    QCoro::Task<> setSeen(MailItem mail, bool seen) override;
    QCoro::Task<> setFlagged(MailItem mail, bool flagged) override;
    QCoro::Task<> send(Outgoing outgoing) override;

    // The pure steps of a sync, public so they can be checked on their own.
    struct Detail {
        // Whether a listed mailbox is synced at all (not \Noselect, no all-mail or flagged view,
        // no Gmail "Important" folder for a gmail account).
        static bool keepMailbox(const imap::Mailbox &mailbox, const Account &account);
        static FolderRole roleOf(const imap::Mailbox &mailbox);
        static int rank(FolderRole role);
        static bool isBulk(const MimeMessage &header);
        // (HTML, text) of a parsed whole message.
        static std::pair<QString, QString> extractBody(const MimeMessage &message);
        // The attachments and inline images named by a body structure (attachment_list.h);
        // html is the HTML body when it is known.
        static QList<AttachmentInfo> attachments(const std::optional<imap::BodyPart> &structure,
                                                 const std::optional<QString> &html = std::nullopt);
        // The Date header; else the server's INTERNALDATE; else the newest Received field's
        // date; else now.
        static qint64 dateOf(const MimeMessage &header, const imap::Message &fetched, qint64 now);
        // The record of a new message. header is the parsed header block of fetched, full the
        // parsed whole message when it was fetched; now stands in for a date (dateOf).
        static NewMail row(const Account &account, qint64 folderId, const imap::Message &fetched,
                           const MimeMessage &header, const std::optional<MimeMessage> &full, qint64 now);
    };

private:
    using ServerAction = std::function<QCoro::Task<>(imap::Client *, QString uidSet)>;
    // One folder's sync on its way through the steps of syncFolder (mail_service_sync.cpp).
    struct FolderPass;
    using Pass = std::shared_ptr<FolderPass>;
    // A message ready for the servers: the checked envelope and the MIME text in both forms.
    struct Submission {
        QString sender;
        QStringList recipients; // every address once
        QByteArray submitted;   // what SMTP transmits: no Bcc header
        QByteArray sentCopy;    // the copy for the Sent folder: with the Bcc header
        std::function<void()> mayHaveGone;
    };

    // The folders of one sync, taken in turn by the sessions that sync them.
    struct FolderQueue;
    // Syncs the queue's next folder on the session until none is left or a session failed; the
    // first failure is the queue's.
    QCoro::Task<> syncQueued(imap::Client *client, std::shared_ptr<FolderQueue> queue);
    // The same on a session of its own, the `session`-th further one; one that cannot be opened
    // leaves the folders to the others.
    QCoro::Task<> syncQueuedOnNewSession(Account account, QString secret, std::shared_ptr<FolderQueue> queue,
                                         size_t session);
    // A folder's new messages, their flags and its deletions, in that order of server commands.
    QCoro::Task<QList<qint64>> syncFolder(imap::Client *client, Account account, imap::Mailbox mailbox,
                                          FolderRole role);
    // The steps of syncFolder. Each returns early, touching nothing, once the service is gone.
    // SELECT, and the stored folder emptied when the server renumbered it (another UIDVALIDITY)
    // or holds nothing; false in the latter case, which ends the folder's sync.
    QCoro::Task<bool> selectFolder(imap::Client *client, Pass pass);
    // Hands the step, with the time since timer started, to options_.trace when there is one.
    void traceStep(const Pass &pass, const char *stage, const QElapsedTimer &timer, int messages, int batch = -1,
                   qint64 bytes = 0) const;
    // The headers of the new messages: above the last stored UID, else the newest window.
    QCoro::Task<> fetchNewHeaders(imap::Client *client, Pass pass);
    // The new messages into the store, in the server's order, a batch at a time: the whole
    // messages up to the size limit are fetched 25 at a time, the next batch's FETCH on the wire
    // while the one before is parsed (on the parse pool) and stored (on the writer). The ids of
    // the messages not held before, in order. On a failure the messages this run added are
    // taken out again, so the folder is as it was and the next sync reports them as new.
    QCoro::Task<QList<qint64>> storeNew(imap::Client *client, Pass pass);
    // The flags of what was stored before this sync, and the deletion of what the server no
    // longer has.
    QCoro::Task<> refreshFlags(imap::Client *client, Pass pass);

    // What SELECT said of a folder at the end of its last sync in this process: a folder whose
    // UIDVALIDITY, UIDNEXT, message count and HIGHESTMODSEQ are all the same again had no message
    // added, removed or changed in its flags, and its flags refresh is skipped. Kept in memory
    // only: the first sync after a start refreshes every folder.
    struct FolderSeen {
        std::optional<qint64> uidValidity;
        qint64 uidNext = 0;
        qint64 exists = 0;
        qint64 highestModseq = 0;
    };
    QHash<qint64, FolderSeen> seen_;
    // The rows of a failed folder sync that the store refused to take out again (a full disk),
    // per account, taken out first by the account's next sync.
    QHash<qint64, QList<qint64>> syncLeftovers_;

    // The bytes of the listed parts of the mail on one connection; none for a part not found.
    QCoro::Task<QList<std::optional<QByteArray>>> fetchPartsOf(MailItem mail, QList<AttachmentInfo> infos);

    // The steps of send. The recipients checked and the MIME text built; refusals throw.
    Submission buildSubmission(const Outgoing &outgoing) const;
    // The SMTP submission; its failure is the send's failure.
    QCoro::Task<> submit(Account account, QString secret, Submission submission);
    // The copy in the account's Sent folder, when it has one; never fails.
    QCoro::Task<> keepSentCopy(Account account, QString secret, QByteArray sentCopy);
    // A reply marks its source answered: on the server in the background, and stored on the
    // writer's window lane (awaited, so the list read after the send sees it). A refused store
    // throws SentButNotMarkedException; the server's flag is set all the same, and the folder's
    // next sync brings the mark back.
    QCoro::Task<> markAnswered(Outgoing outgoing);

    // Runs action on the mail's message in its folder; does nothing when the mail or its
    // account is no longer stored. Returns whether the server was reached.
    QCoro::Task<bool> onServer(qint64 mailId, ServerAction action);

    AppDb &db_;
    StoreWriter &writer_;
    SecureStore &store_;
    MailServiceOptions options_;
    std::unique_ptr<OAuthService> oauth_;
    AliveToken alive_;
};
