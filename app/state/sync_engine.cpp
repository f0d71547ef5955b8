/*
 * Keeps the accounts of a window in sync. The tick, the start-up task and the delayed run after
 * sending all lead to syncAll, which queues the accounts that are due, lets a few worker
 * coroutines empty the queue, runs the classifier, reads the lists again and settles the status
 * and error texts. syncAccountNow handles one account outside a pass; both ways go through
 * syncGuarded, which keeps two syncs of the same account apart. The state may go away during a
 * wait, so a coroutine takes a guard first and tests it before it touches members again.
 */
#include "state/sync_engine.h"

#include "ai/agent_client.h"
#include "ai/classifier.h"
#include "ai/translator.h"
#include "api/api_backend.h"
#include "core/async.h"
#include "core/json.h"
#include "core/redact.h"
#include "core/timed_wait.h"
#include "platform/secure_store.h"
#include "state/attachment_indexer.h"
#include "state/mail_list_state.h"
#include "state/state_context.h"
#include "state/state_failure.h"
#include "state/sync_health.h"
#include "store/app_db.h"

#include <QDateTime>
#include <QDebug>
#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QTimer>
#include <algorithm>
#include <vector>

namespace {

constexpr int kMaxWorkers = 4;

const QString kSyncing = QStringLiteral("Senkronize ediliyor…");
const QString kClassifying = QStringLiteral("Sınıflandırılıyor…");

// The base of the tick, start-up and after-send passes: a quiet pass respects the back-off and
// holds back an account's first passing failure.
SyncAllOptions quietPass(bool quick = false)
{
    SyncAllOptions pass;
    pass.quiet = true;
    pass.quick = quick;
    return pass;
}

} // namespace

// The bookkeeping of one pass, shared by its workers.
struct SyncEngine::SyncPass {
    SyncAllOptions options;
    // Accounts not yet taken; the workers share this list and take from its front.
    QList<Account> queue;
    QStringList errorLines;
    int newCount = 0;
    QList<qint64> newIds;
    // The store's clock at the start, so that all back-off deadlines are compared with the same
    // moment.
    qint64 started = 0;
};

SyncEngine::SyncEngine(StateContext &context, MailListState &list, AttachmentIndexer &indexer)
    : StatePart(context), list_(list), indexer_(indexer)
{
}

SyncEngine::~SyncEngine() = default;

bool SyncEngine::isTransient(const std::exception &error)
{
    return state_failure::isTransient(error);
}

QString SyncEngine::upToDate(qint64 ms)
{
    return QStringLiteral("Güncel · ") + hm(ms);
}

QString SyncEngine::hm(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(QStringLiteral("HH:mm"));
}

// ---- Reloads during a pass

void SyncEngine::reloadSoon()
{
    if (!reloadTimer_) {
        reloadTimer_ = std::make_unique<QTimer>();
        reloadTimer_->setSingleShot(true);
        // The anchor is the context object, so Qt drops the connection when it is destroyed.
        QObject::connect(reloadTimer_.get(), &QTimer::timeout, &ctx_.anchor(), [this] {
            if (ctx_.disposed())
                return;
            fireAndForget(reloadAndNotify(), QStringLiteral("senkron"));
        });
    }
    // A reload is already due; this request is covered by it.
    if (reloadTimer_->isActive())
        return;
    const qint64 now = QDeadlineTimer::current().deadline();
    const qint64 pause = ctx_.timings().passReload.count();
    // Zero means no reload has happened yet, so the first runs at once. With a pause of 250 ms and
    // the last reload at 1000, a request at 1100 waits 150 ms, and one at 1400 is clamped to 0.
    const qint64 wait = lastReload_ == 0 ? 0 : std::clamp<qint64>(lastReload_ + pause - now, 0, pause);
    reloadTimer_->start(int(wait));
}

QCoro::Task<> SyncEngine::reloadNow()
{
    // A reload still waiting on the timer would only repeat this one. The time is stamped before
    // the reads, so the pause in reloadSoon counts from their start.
    if (reloadTimer_)
        reloadTimer_->stop();
    lastReload_ = QDeadlineTimer::current().deadline();
    // On the store's reader: while the sync commits, the same reads on the window's connection
    // held its loop past a frame.
    QCoro::Task<> reloaded = list_.reloadOffLoop();
    co_await std::move(reloaded);
}

QCoro::Task<> SyncEngine::reloadAndNotify()
{
    if (reloadTimer_)
        reloadTimer_->stop();
    lastReload_ = QDeadlineTimer::current().deadline();
    // The lists' refresh: the reads of reloadNow, then the notification.
    QCoro::Task<> refreshed = list_.refresh();
    co_await std::move(refreshed);
}

// ---- The tick and the start-up task

void SyncEngine::start()
{
    syncTimer_ = std::make_unique<QTimer>();
    syncTimer_->setInterval(ctx_.timings().tick);
    QObject::connect(syncTimer_.get(), &QTimer::timeout, &ctx_.anchor(),
                     [this] { fireAndForget(onTick(), QStringLiteral("senkron")); });
    syncTimer_->start();
    // Queued, so it runs once the caller has returned to the event loop, before the first tick.
    QMetaObject::invokeMethod(
        &ctx_.anchor(), [this] { fireAndForget(startUp(), QStringLiteral("başlangıç")); }, Qt::QueuedConnection);
}

void SyncEngine::stop()
{
    // Ends only the tick; a pass that is already running goes on.
    if (syncTimer_)
        syncTimer_->stop();
}

bool SyncEngine::ticking() const
{
    return syncTimer_ && syncTimer_->isActive();
}

QCoro::Task<> SyncEngine::onTick()
{
    const AliveToken::Guard guard = ctx_.guard();
    tick_ += 1;
    // With fullSyncEvery at 5, ticks 5, 10 and 15 are full and those between are quick. The lower
    // bound of 1 prevents a division by zero and then makes every tick full.
    const bool full = tick_ % std::max(1, ctx_.timings().fullSyncEvery) == 0;
    if (full) {
        co_await ctx_.services().agent().refreshStatus();
        if (!live(guard))
            co_return;
    }
    syncInBackground(quietPass(!full));
}

QCoro::Task<> SyncEngine::startUp()
{
    const AliveToken::Guard guard = ctx_.guard();
    // Comes before the first pass, because the accounts marked here as needing a sign-in are then
    // left out of its queue.
    co_await endTemporarySessions();
    if (!live(guard))
        co_return;
    co_await ctx_.services().agent().refreshStatus();
    if (!live(guard))
        co_return;
    // Not awaited, so a slow translator does not delay the first pass. The context and the guard
    // are parameters rather than captures: the lambda object is gone after this statement, while
    // parameters live on in the coroutine's frame.
    fireAndForget(
        [](StateContext *context, AliveToken::Guard alive) -> QCoro::Task<> {
            co_await context->services().translator().refreshStatus();
            if (context->live(alive))
                context->notify(StateAspect::services);
        }(&ctx_, guard),
        QStringLiteral("çeviri durumu"));
    if (!ctx_.roster().accounts().isEmpty()) {
        const SyncAllOptions pass = quietPass();
        co_await syncAll(pass);
    }
}

QCoro::Task<> SyncEngine::endTemporarySessions()
{
    const AliveToken::Guard guard = ctx_.guard();
    // A copy, since the loop waits between accounts and the roster may change meanwhile.
    const QList<Account> accounts = ctx_.roster().accounts();
    for (const Account &account : accounts) {
        if (account.kind != AccountKind::api || account.keepSession || !account.id)
            continue;
        bool hasToken = true; // a store that cannot be read may still hold one: end it to be sure
        try {
            const QString key = account.tokenKey();
            const std::optional<QString> token = co_await ctx_.services().secureStore().read(key);
            hasToken = token.has_value();
        } catch (const std::exception &) {
        }
        if (!live(guard))
            co_return;
        if (hasToken) {
            co_await ctx_.services().apiBackend().logout(account);
            if (!live(guard))
                co_return;
        }
        // Also done when no token was found: without a kept session the account needs a new
        // sign-in either way.
        ctx_.roster().needsSignIn(*account.id);
    }
    if (!ctx_.roster().reloginNeeded().isEmpty())
        ctx_.notify();
}

// ---- Passes

void SyncEngine::syncInBackground(SyncAllOptions options)
{
    fireAndForget(syncAll(options), QStringLiteral("senkron"));
}

void SyncEngine::scheduleSyncAfterSend()
{
    // A compose window's state never syncs on its own; the main window's next tick brings the copy.
    if (!ctx_.options().autoSync)
        return;
    QTimer::singleShot(ctx_.timings().syncAfterSend, &ctx_.anchor(), [this] {
        SyncAllOptions pass = quietPass(true);
        pass.withSent = true; // the copy of what was sent shows soon
        syncInBackground(pass);
    });
}

std::function<void(QString)> SyncEngine::statusProgress()
{
    // Captures the context and the guard instead of this, so a progress text that arrives after
    // the state has ended is dropped.
    return [context = &ctx_, guard = ctx_.guard()](QString text) {
        if (!context->live(guard))
            return;
        context->bars().setStatus(std::move(text));
        context->notify();
    };
}

QCoro::Task<QList<qint64>> SyncEngine::syncGuarded(Account account, std::function<void(QString)> progress,
                                                   SyncOptions options)
{
    const AliveToken::Guard guard = ctx_.guard();
    const qint64 id = account.id.value_or(0);
    // One sync of an account at a time: a second one waits for the first to end.
    while (accountSyncs_.contains(id)) {
        // The shared pointer keeps the shot alive after its owner has removed it from the map. The
        // loop matters with several waiters: the first to resume enters its own shot, and the
        // others find that one and wait again.
        const std::shared_ptr<OneShot> running = accountSyncs_.value(id);
        const std::chrono::milliseconds limit = std::chrono::hours(24);
        co_await waitForShot(running.get(), limit);
        if (!live(guard))
            co_return QList<qint64>{};
    }
    auto shot = std::make_shared<OneShot>();
    accountSyncs_.insert(id, shot);
    // Runs on return and on an exception alike, so an account cannot stay locked. The entry is
    // removed before the shot fires, so a waiter resumed by it finds the account free. The guard
    // protects the map, while the shot is held by the lambda itself and fires even when the state
    // is gone.
    const auto release = qScopeGuard([this, guard, id, shot] {
        if (guard && accountSyncs_.value(id) == shot)
            accountSyncs_.remove(id);
        shot->fire(true);
    });
    std::exception_ptr failure;
    QList<qint64> ids;
    try {
        ids = co_await ctx_.backendFor(account).syncAccount(account, std::move(progress), options);
    } catch (...) {
        failure = std::current_exception();
    }
    // Updated before the rethrow, so failing_ already holds the latest outcome when the caller
    // handles the failure. An account without an id is not recorded.
    if (live(guard) && id) {
        if (failure)
            failing_.insert(id);
        else
            failing_.remove(id);
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return ids;
}

void SyncEngine::clearBackOff(qint64 accountId)
{
    // Forgetting the count as well as the deadline makes the next passing failure start again at
    // the shortest delay.
    failCounts_.remove(accountId);
    retryAfter_.remove(accountId);
    ctx_.mark(StateAspect::accounts);
}

void SyncEngine::recordTransientFailure(qint64 accountId)
{
    const int n = failCounts_.value(accountId, 0) + 1;
    failCounts_.insert(accountId, n);
    const qint64 ceiling = ctx_.timings().maxRetryDelay.count();
    // The delay doubles with each failure in a row: counts 1, 2, 3 and 4 give 1, 2, 4 and 8
    // minutes, and from 5 on the ceiling applies. A high count never reaches the shift, so it
    // cannot overflow.
    const qint64 minutes = n > 4 ? ceiling : std::min<qint64>(qint64(1) << (n - 1), ceiling);
    // An absolute time in milliseconds on the store's clock, the one pass->started is read from; 2
    // minutes add 120,000.
    retryAfter_.insert(accountId, ctx_.db().now() + minutes * 60 * 1000);
    ctx_.mark(StateAspect::accounts);
}

QCoro::Task<> SyncEngine::syncWorker(std::shared_ptr<SyncPass> pass)
{
    const AliveToken::Guard guard = ctx_.guard();
    while (live(guard) && !pass->queue.isEmpty()) {
        // No wait lies between the test for an empty queue and this removal, so two workers on the
        // same thread cannot take the same account.
        const Account account = pass->queue.takeFirst();
        const qint64 id = *account.id;
        // Being synced right now (on demand, or a new account's first sync): that run counts.
        if (accountSyncRunning(id))
            continue;
        std::exception_ptr failure;
        QList<qint64> ids;
        try {
            SyncOptions options;
            options.quick = pass->options.quick;
            options.withSent = pass->options.withSent;
            std::function<void(QString)> progress = statusProgress();
            ids = co_await syncGuarded(account, progress, options);
        } catch (...) {
            // Kept rather than passed on, so one account's failure does not stop the worker from
            // taking the next.
            failure = std::current_exception();
        }
        if (!live(guard))
            co_return;
        if (!failure) {
            pass->newCount += int(ids.size());
            pass->newIds += ids;
            clearBackOff(id);
            // Shows this account's mails while others are still syncing; requests from several
            // workers merge into one reload.
            reloadSoon();
            continue;
        }
        // The mark keeps the account out of later passes. A 401 is not transient, so the branch
        // below also clears its back-off.
        if (state_failure::sessionExpired(failure))
            ctx_.roster().needsSignIn(id);
        const bool transient = state_failure::transient(failure);
        if (transient)
            recordTransientFailure(id);
        else
            clearBackOff(id); // a lasting cause: no back-off, and no longer a passing one
        // The first passing failure leaves the count at 1 and is skipped in a quiet pass; the
        // second makes it 2 and is reported. A pass that is not quiet reports the first one too.
        if (pass->options.quiet && transient && failCounts_.value(id) < 2)
            continue; // silent: the retry's text says it in the status bar
        pass->errorLines << redactSecrets(account.email + QStringLiteral(": ")
                                          + (transient ? state_failure::retriedTextOf(failure)
                                                       : state_failure::textOf(failure)));
    }
}

QCoro::Task<> SyncEngine::syncAll(SyncAllOptions options)
{
    // A request made while a pass is running is dropped, not queued.
    if (syncing_ || ctx_.roster().accounts().isEmpty() || ctx_.disposed())
        co_return;
    const AliveToken::Guard guard = ctx_.guard();
    syncing_ = true;
    // However the pass ends, the next one may start.
    const auto done = qScopeGuard([this, guard] {
        if (guard && syncing_) {
            syncing_ = false;
            ctx_.mark(StateAspect::status);
        }
    });
    StatusBars &bars = ctx_.bars();
    if (!options.quiet)
        bars.setErrorText(std::nullopt);
    bars.setStatus(kSyncing);
    ctx_.notify();

    auto pass = std::make_shared<SyncPass>();
    pass->options = options;
    pass->started = ctx_.db().now();
    const AccountRoster &roster = ctx_.roster();
    for (const Account &account : roster.accounts()) {
        const qint64 id = *account.id;
        if (account.kind == AccountKind::local || !account.enabled || roster.reloginNeeded().contains(id))
            continue;
        // Only quiet passes honour the back-off. After a second failure at 10:00 the deadline is
        // 10:02: a quiet pass at 10:01 leaves the account out, one at 10:02 takes it, and a pass
        // that is not quiet tries it at any time.
        if (options.quiet && retryAfter_.contains(id) && retryAfter_.value(id) > pass->started)
            continue;
        pass->queue << account;
    }

    // Two queued accounts get two workers and ten get four. An empty queue starts none, and the
    // pass goes straight on to the classifier.
    const int workers = std::min<int>(int(pass->queue.size()), kMaxWorkers);
    std::vector<QCoro::Task<>> running;
    // A QCoro task starts running when it is called, so all workers are under way before the first
    // is awaited. Awaiting them in turn therefore takes only as long as the slowest.
    for (int i = 0; i < workers; ++i)
        running.push_back(syncWorker(pass));
    for (QCoro::Task<> &worker : running)
        co_await std::move(worker);
    if (!live(guard))
        co_return;

    // The text depends on new mails, but the classifier runs in either case, so mails left waiting
    // by an earlier pass get their turn.
    bars.setStatus(pass->newCount > 0 ? kClassifying : QString());
    ctx_.notify();
    Classifier &classifier = ctx_.services().classifier();
    try {
        std::function<void(int)> onProgress = [this, guard](int n) {
            if (!live(guard))
                return;
            ctx_.bars().setStatus(kClassifying + QStringLiteral(" (") + QString::number(n) + QStringLiteral(")"));
            ctx_.notify();
            reloadSoon();
        };
        co_await classifier.run(onProgress);
    } catch (const std::exception &e) {
        // The store failed under the classifier; the mails stay waiting for the next pass.
        pass->errorLines << redactSecrets(failureText(e));
    }
    if (!live(guard))
        co_return;
    // With the agent switched off its error is not worth a line, so it is left out.
    if (classifier.lastError() && ctx_.services().agent().enabled())
        pass->errorLines << redactSecrets(QStringLiteral("Tolvi AI: ") + *classifier.lastError() +
                                          QStringLiteral(" (kural tahmini kullanıldı)"));

    // The lists first, so the pass ends with them read again.
    QCoro::Task<> reloaded = reloadNow();
    co_await std::move(reloaded);
    if (!live(guard))
        co_return;
    syncing_ = false;
    // With an account's failure in the error bar the status is empty: the bar tells which.
    const SyncHealth health = syncHealth(*this, ctx_.roster().accounts());
    // Error lines can also come from the classifier alone. If the health is upToDate despite them,
    // the status keeps its normal text.
    const bool accountLines = !pass->errorLines.isEmpty() && health != SyncHealth::upToDate;
    bars.setStatus(accountLines ? QString() : settledSyncStatus(health, ctx_.db().now()));

    // A quiet pass that brought new mails does not put its errors in the bar.
    if (!pass->errorLines.isEmpty() && (!options.quiet || pass->newCount == 0)) {
        const QString text = pass->errorLines.join(QLatin1Char('\n'));
        // Remembered so that a later pass can recognise its own text in the bar.
        syncError_ = text;
        bars.setErrorText(text);
    } else if (pass->errorLines.isEmpty() && failCounts_.isEmpty() && bars.error() == syncError_) {
        syncError_.reset();
        bars.setErrorText(std::nullopt);
    }
    ctx_.notify();

    // Not awaited, so indexing does not hold up the news of the mails.
    fireAndForget(indexer_.indexAttachments(), QStringLiteral("ek dizini"));

    if (!pass->newIds.isEmpty() && onNewMails_) {
        const QList<qint64> ids = pass->newIds;
        try {
            // Comes after the final notification: a std::exception from the handler is only logged
            // and leaves the status and error texts as they were set.
            co_await onNewMails_(ids);
        } catch (const std::exception &e) {
            qDebug().noquote() << QStringLiteral("bildirim: ") + redactSecrets(failureText(e));
        }
    }
}

QCoro::Task<> SyncEngine::syncAccountNow(Account account)
{
    if (account.kind == AccountKind::local || !account.id || ctx_.disposed())
        co_return;
    const AliveToken::Guard guard = ctx_.guard();
    const qint64 id = *account.id;
    // Lifts the deadline but keeps the count. If the count is 3 and this attempt also fails in
    // passing, the count stays 3, and the next such failure in a pass makes it 4 and waits 8
    // minutes.
    retryAfter_.remove(id);
    ctx_.mark(StateAspect::accounts);
    ctx_.bars().setStatus(account.email + QStringLiteral(" senkronize ediliyor…"));
    ctx_.notify();

    std::exception_ptr failure;
    try {
        std::function<void(QString)> progress = statusProgress();
        const SyncOptions full;
        // If a pass is syncing this account already, this waits for that run and then does its own
        // full sync.
        co_await syncGuarded(account, progress, full);
    } catch (...) {
        failure = std::current_exception();
    }
    // The state is gone, so no member is touched; the caller still learns of the failure.
    if (!live(guard)) {
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }
    if (!failure) {
        failCounts_.remove(id);
        ctx_.bars().setStatus(settledSyncStatus(*this, ctx_.roster().accounts(), ctx_.db().now()));
        QCoro::Task<> reloaded = reloadAndNotify();
        co_await std::move(reloaded);
        co_return;
    }
    if (state_failure::sessionExpired(failure))
        ctx_.roster().needsSignIn(id);
    // A passing failure is not counted here; only the workers of a pass raise the count and set a
    // new deadline.
    if (!state_failure::transient(failure))
        failCounts_.remove(id); // a lasting cause: no longer a passing one
    ctx_.bars().setStatus(QString()); // told in the error bar and to the caller
    ctx_.bars().setErrorText(account.email + QStringLiteral(": ") + state_failure::textOf(failure));
    // The reload's own failure shows in the error bar; the sync's is the one rethrown.
    try {
        QCoro::Task<> reloaded = reloadAndNotify();
        co_await std::move(reloaded);
    } catch (...) {
    }
    // Thrown only after the bars and the lists are up to date, so the caller must be ready to
    // catch it.
    std::rethrow_exception(failure);
}
