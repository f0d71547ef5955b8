#pragma once
#include "mail/mail_backend.h"
#include "store/app_db.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class OneShot;

// A mail backend for the application state's tests: every operation works on the given store as
// a real backend's would (bodies written, mails moved, flags set, the sync stamped on the
// account), while the test scripts what a sync brings, how long each operation takes, when it
// fails and when it may go on. Every call is recorded, so tests can wait for it with QTRY_*.
//
// Each operation yields to the event loop at least once (after its delay, 0 by default), like a
// backend that talks to a server. A failure is chosen when the call starts and thrown after the
// delay and any hold, so a failing call costs as long as a successful one.
class FakeMailBackend : public MailBackend {
public:
    enum class Op { sync, body, attachment, move, trash, seen, flag, send };

    // One run of syncAccount: the progress texts (reported at once), then the delay, then the
    // failure if any, else produce's ids (produce inserts the mails itself).
    struct SyncScript {
        QStringList progress;
        std::chrono::milliseconds delay{0};
        std::exception_ptr failure;
        std::function<QList<qint64>(AppDb &, const Account &)> produce;
    };

    struct SyncCall {
        qint64 accountId = 0;
        bool quick = false;
        bool operator==(const SyncCall &other) const = default;
    };

    explicit FakeMailBackend(AppDb &db);
    ~FakeMailBackend() override;
    FakeMailBackend(const FakeMailBackend &) = delete;
    FakeMailBackend &operator=(const FakeMailBackend &) = delete;

    // Calls still running afterwards end with a failure without touching the store or the fake.
    // For a rig whose store goes away before the fake does.
    void detach();

    // ---- Scripts
    // The next sync of the account runs this script; scripts of one account run in order.
    void script(qint64 accountId, SyncScript script);
    // The script of a sync that has none queued (at first: nothing reported, nothing produced).
    void setDefaultSync(SyncScript script);
    // For sync the delay comes on top of the script's own.
    void setDelay(Op op, std::chrono::milliseconds delay);
    // The next `times` calls of op fail with failure (a sync script's own failure goes first).
    void failNext(Op op, std::exception_ptr failure, int times = 1);
    // Every call of op fails until clearFailures().
    void failAlways(Op op, std::exception_ptr failure);
    // Calls of op for this account fail; times < 0: until clearFailures().
    void failFor(Op op, qint64 accountId, std::exception_ptr failure, int times = -1);
    void clearFailures();

    static std::exception_ptr apiFailure(qint64 status, QString code = QStringLiteral("x"),
                                         QString message = QStringLiteral("Sunucu hatası"));
    static std::exception_ptr mailFailure(QString message);
    // Not one that needs a new sign-in.
    static std::exception_ptr authFailure(QString message);

    // While held, a sync of the account waits after its delay until release(). A sync already
    // waiting goes on at once when released.
    void hold(qint64 accountId);
    void release(qint64 accountId);
    // The same for the body fetch of one mail.
    void holdBody(qint64 mailId);
    void releaseBody(qint64 mailId);

    // What attachment() gives for this part of this mail.
    void setAttachmentBytes(qint64 mailId, const QString &part, QByteArray bytes);

    // ---- Records
    int calls(Op op) const { return calls_.value(op); }
    QList<SyncCall> syncCalls() const { return syncCalls_; }
    int syncCount(qint64 accountId) const;
    // Syncs in flight now, and the most that were in flight at once: of every account, or of one.
    int runningSyncs(std::optional<qint64> accountId = std::nullopt) const;
    int maxConcurrentSyncs(std::optional<qint64> accountId = std::nullopt) const;
    // (mail id, part) of every attachment call.
    QList<QPair<qint64, QString>> attachmentCalls() const { return attachmentCalls_; }
    // The mails whose body was fetched (hasBody false), in call order.
    QList<qint64> bodyCalls() const { return bodyCalls_; }
    // What send() was given and sent without failing.
    QList<Outgoing> sent() const { return sent_; }

    // ---- MailBackend
    QCoro::Task<QList<qint64>> syncAccount(Account account, std::function<void(QString)> progress,
                                           SyncOptions options = {}) override;
    QCoro::Task<std::optional<MailItem>> ensureBody(MailItem mail) override;
    QCoro::Task<QByteArray> attachment(MailItem mail, AttachmentInfo info) override;
    QCoro::Task<> moveTo(MailItem mail, MailFolder folder) override;
    QCoro::Task<> moveToTrash(MailItem mail) override;
    QCoro::Task<> setSeen(MailItem mail, bool seen) override;
    QCoro::Task<> setFlagged(MailItem mail, bool flagged) override;
    QCoro::Task<> send(Outgoing outgoing) override;

private:
    struct Failing {
        std::exception_ptr failure;
        int times = 1; // < 0: until cleared
        std::optional<qint64> accountId;
    };
    using Life = std::weak_ptr<int>;
    using Holds = QHash<qint64, std::shared_ptr<OneShot>>;

    // Counts the call and takes the failure scripted for it, if any.
    std::exception_ptr begin(Op op, qint64 accountId);
    // The op's delay, then the hold of key in holds when there is one. False when the fake was
    // detached meanwhile.
    QCoro::Task<bool> pause(Op op, std::chrono::milliseconds extra, Holds *holds, qint64 key);
    static void hold(Holds &holds, qint64 key);
    static void release(Holds &holds, qint64 key);

    AppDb *db_;
    std::shared_ptr<int> life_;
    QHash<qint64, QList<SyncScript>> scripts_;
    SyncScript defaultSync_;
    QHash<Op, std::chrono::milliseconds> delays_;
    QHash<Op, QList<Failing>> failures_;
    Holds syncHolds_;
    Holds bodyHolds_;
    QHash<QPair<qint64, QString>, QByteArray> attachmentBytes_;

    QHash<Op, int> calls_;
    QList<SyncCall> syncCalls_;
    QHash<qint64, int> running_;
    QHash<qint64, int> maxRunning_;
    int totalRunning_ = 0;
    int maxTotalRunning_ = 0;
    QList<QPair<qint64, QString>> attachmentCalls_;
    QList<qint64> bodyCalls_;
    QList<Outgoing> sent_;
};
