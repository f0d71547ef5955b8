#pragma once
#include "core/export.h"
#include "mail/mail_backend.h"
#include "model/account.h"
#include "state/state_part.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class AttachmentIndexer;
class MailListState;
class OneShot;
class QTimer;

struct SyncAllOptions {
    bool quick = false; // the backends limit themselves to the inbox
    bool quiet = false; // the timer's and the start-up's: back-off applies, first failures stay silent
    bool withSent = false; // a quick pass also takes the Sent folder (after a send)
};

// The sync engine of a window: the tick, the start-up task, sync passes with their workers and
// back-off, and the sync of one account on demand. One sync of an account runs at a time,
// whoever started it. After a pass come the classification, the attachment indexing and the
// hand-over of the new mails' ids.
//
// Aspects: status (syncing), accounts (failCounts, retryAfter), error (syncError).
class TOLVI_EXPORT SyncEngine : private StatePart {
public:
    using NewMailsFn = std::function<QCoro::Task<>(QList<qint64>)>;

    SyncEngine(StateContext &context, MailListState &list, AttachmentIndexer &indexer);
    ~SyncEngine();

    int tick() const { return tick_; }
    bool syncing() const { return syncing_; }
    const QHash<qint64, int> &failCounts() const { return failCounts_; }
    const QHash<qint64, qint64> &retryAfter() const { return retryAfter_; } // ms since the epoch
    // The accounts whose last sync in this run failed, for any reason (a refused connection or
    // sign-in leaves the stored last error as it was).
    const QSet<qint64> &failing() const { return failing_; }
    const std::optional<QString> &syncError() const { return syncError_; }
    // The background tick is running (never in a compose window, never after dispose).
    bool ticking() const;

    // Receives the ids of newly synced mails (the notifier).
    void setOnNewMails(NewMailsFn callback) { onNewMails_ = std::move(callback); }

    QCoro::Task<> syncAll(SyncAllOptions options = {});
    // Syncs one account now, ignoring back-off; rethrows the backend's failure.
    QCoro::Task<> syncAccountNow(Account account);
    QCoro::Task<> endTemporarySessions();
    // Worth an automatic retry: no answer, 429 or 5xx from our service, or a network text.
    static bool isTransient(const std::exception &error);
    // "HH:mm" of a time (ms since the epoch) in local time.
    static QString hm(qint64 ms);
    // "Güncel · HH:mm": the status after a clean sync.
    static QString upToDate(qint64 ms);

    // ---- For AppState and the other parts
    // Starts the tick and schedules the start-up task for the first turn of the event loop.
    void start();
    void stop();
    // A pass that nobody awaits.
    void syncInBackground(SyncAllOptions options);
    // After a message was sent: a quick quiet pass a moment later (with autoSync only).
    void scheduleSyncAfterSend();
    // The backend's sync of one account under its per-account guard: a second sync of the
    // same account waits for the first to end.
    QCoro::Task<QList<qint64>> syncGuarded(Account account, std::function<void(QString)> progress, SyncOptions options);
    // The account's failures and back-off are forgotten.
    void clearBackOff(qint64 accountId);

private:
    struct SyncPass;

    QCoro::Task<> onTick();
    QCoro::Task<> startUp();
    QCoro::Task<> syncWorker(std::shared_ptr<SyncPass> pass);
    bool accountSyncRunning(qint64 id) const { return accountSyncs_.contains(id); }
    std::function<void(QString)> statusProgress();
    void recordTransientFailure(qint64 accountId);
    // After an account's sync and each classifier batch: the lists are read again once, on a
    // later turn of the event loop and at most once per passReload, however many asked.
    void reloadSoon();
    // The lists read again now, on the store's reader; a reload asked for before is done with
    // it. The caller notifies.
    QCoro::Task<> reloadNow();
    QCoro::Task<> reloadAndNotify();

    MailListState &list_;
    AttachmentIndexer &indexer_;
    std::unique_ptr<QTimer> syncTimer_;
    std::unique_ptr<QTimer> reloadTimer_; // single shot: the reload asked for during a pass
    qint64 lastReload_ = 0;               // ms of the event loop's clock, 0 before the first
    int tick_ = 0;
    bool syncing_ = false;
    QHash<qint64, int> failCounts_;
    QHash<qint64, qint64> retryAfter_;
    QSet<qint64> failing_;
    std::optional<QString> syncError_;
    NewMailsFn onNewMails_;
    QHash<qint64, std::shared_ptr<OneShot>> accountSyncs_; // accounts being synced now
};
