// The sync engine: the tick, the start-up task, sync passes with their workers and back-off,
// and the sync of one account on demand.
#include "state/app_state.h"

#include "ai/classifier.h"
#include "ai/translator.h"
#include "api/api_backend.h"
#include "api/api_exception.h"
#include "core/redact.h"
#include "core/timed_wait.h"
#include "platform/secure_store.h"
#include "state/state_failure.h"

#include <QDateTime>
#include <QDebug>
#include <QScopeGuard>
#include <algorithm>
#include <vector>

namespace {

// Drives syncing: onTick and startUp ask for quiet passes, syncAll queues the accounts that are
// due, and up to this many workers empty that queue together through one shared SyncPass. Each
// account goes through syncGuarded, which syncAccountNow uses too, so a pass and a sync on demand
// do not overlap on one account. Failures feed the back-off maps and the relogin set, which decide
// what the next pass queues. After the workers the pass classifies, settles status and error text,
// and hands over the new mails.
constexpr int kMaxWorkers = 4;

const QString kSyncing = QStringLiteral("Senkronize ediliyor…");
const QString kClassifying = QStringLiteral("Sınıflandırılıyor…");
const QString kRetrying = QStringLiteral("Bağlantı yeniden deneniyor…");


} // namespace

// The bookkeeping of one pass, shared by its workers.
struct AppState::SyncPass {
    SyncAllOptions options;
    // Accounts not yet taken. A worker tests and takes with no suspension in between, so two
    // workers never get the same account.
    QList<Account> queue;
    QStringList errorLines;
    // First transient failures of a quiet pass, which change the status text but do not appear as
    // errors.
    int silentRetries = 0;
    int newCount = 0;
    QList<qint64> newIds;
    // One clock reading for the whole pass, against which every account's retry time is compared.
    qint64 started = 0;
};

// Decides whether a failure is worth a delayed retry. A service exception is judged by its status
// alone: 0, 429 and 503 are transient, 404 is not. Other exceptions are judged by their
// lower-cased text, so the listed parts must be lower case as well.
bool AppState::isTransient(const std::exception &error)
{
    if (const auto *api = dynamic_cast<const ApiException *>(&error)) {
        const qint64 status = api->status();
        return status == 0 || status == 429 || status >= 500;
    }
    const QString text = failureText(error).toLower();
    for (const char *part : {"ulaşılamadı", "yanıt vermedi", "socket", "timed out"})
        if (text.contains(QString::fromUtf8(part)))
            return true;
    return false;
}

QString AppState::upToDate(qint64 ms)
{
    return QStringLiteral("Güncel · ") + hm(ms);
}

QString AppState::hm(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(QStringLiteral("HH:mm"));
}

std::function<void(QString)> AppState::statusProgress()
{
    // The guard is captured with this because a backend may still hold the callback when the state
    // is gone.
    return [this, guard = alive_.guard()](QString text) {
        if (!live(guard))
            return;
        setStatus(std::move(text));
        notify();
    };
}

QCoro::Task<> AppState::onTick()
{
    const AliveToken::Guard guard = alive_.guard();
    tick_ += 1;
    // With fullSyncEvery at 5, and counting from zero, ticks 5, 10 and 15 are full and the rest
    // quick. The max keeps a setting of 0 from dividing by zero; it then makes every tick full.
    const bool full = tick_ % std::max(1, options_.timings.fullSyncEvery) == 0;
    if (full) {
        co_await agent_->refreshStatus();
        if (!live(guard))
            co_return;
    }
    SyncAllOptions pass;
    pass.quiet = true;
    pass.quick = !full;
    fireAndForget(syncAll(pass), QStringLiteral("senkron"));
}

// Temporary sessions are ended before the first pass, so that pass already skips the accounts that
// need a new login. The translator's status is fetched on the side, as nothing here depends on it.
QCoro::Task<> AppState::startUp()
{
    const AliveToken::Guard guard = alive_.guard();
    co_await endTemporarySessions();
    if (!live(guard))
        co_return;
    co_await agent_->refreshStatus();
    if (!live(guard))
        co_return;
    // State and guard are passed as arguments, not captured: arguments are kept in the coroutine's
    // frame, while captures would vanish with the temporary lambda at its first suspension.
    fireAndForget(
        [](AppState *self, AliveToken::Guard alive) -> QCoro::Task<> {
            co_await self->translator_->refreshStatus();
            if (self->live(alive))
                self->notify(Aspect::services);
        }(this, guard),
        QStringLiteral("çeviri durumu"));
    if (!accounts_.isEmpty()) {
        SyncAllOptions pass;
        pass.quiet = true;
        co_await syncAll(pass);
    }
}

// Logs out the service accounts that were not to stay signed in and marks them for a new login,
// even where no token was found.
QCoro::Task<> AppState::endTemporarySessions()
{
    const AliveToken::Guard guard = alive_.guard();
    // A copy, since accounts_ may change during the waits inside the loop.
    const QList<Account> accounts = accounts_;
    for (const Account &account : accounts) {
        if (account.kind != AccountKind::api || account.keepSession || !account.id)
            continue;
        bool hasToken = true; // a store that cannot be read may still hold one: end it to be sure
        try {
            const QString key = account.tokenKey();
            const std::optional<QString> token = co_await secureStore_->read(key);
            hasToken = token.has_value();
        } catch (const std::exception &) {
        }
        if (!live(guard))
            co_return;
        if (hasToken) {
            co_await apiBackend_->logout(account);
            if (!live(guard))
                co_return;
        }
        reloginNeeded_.insert(*account.id);
        mark(Aspect::accounts);
    }
    if (!reloginNeeded_.isEmpty())
        notify();
}

QCoro::Task<QList<qint64>> AppState::syncGuarded(Account account, std::function<void(QString)> progress,
                                                 SyncOptions options)
{
    const AliveToken::Guard guard = alive_.guard();
    const qint64 id = account.id.value_or(0);
    // One sync of an account at a time: a second one waits for the first to end.
    while (accountSyncs_.contains(id)) {
        const std::shared_ptr<OneShot> running = accountSyncs_.value(id);
        const std::chrono::milliseconds limit = std::chrono::hours(24);
        // Checked again in a loop, because another waiter may wake first and start its own sync of
        // this account.
        co_await waitForShot(running.get(), limit);
        if (!live(guard))
            co_return QList<qint64>{};
    }
    auto shot = std::make_shared<OneShot>();
    accountSyncs_.insert(id, shot);
    // Runs on success and on an exception alike. The slot is freed before the shot fires, so a
    // woken waiter finds it empty. The guard is tested first because the map is gone once the
    // state is, while the shot lives on through its shared pointer.
    const auto release = qScopeGuard([this, guard, id, shot] {
        if (guard && accountSyncs_.value(id) == shot)
            accountSyncs_.remove(id);
        shot->fire(true);
    });
    QList<qint64> ids = co_await backendFor(account).syncAccount(account, std::move(progress), options);
    co_return ids;
}

void AppState::recordTransientFailure(qint64 accountId)
{
    const int n = failCounts_.value(accountId, 0) + 1;
    failCounts_.insert(accountId, n);
    // The delay doubles with each failure in a row: 1, 2, 4, then 8 minutes, and from the fifth on
    // the maximum. The maximum also caps the earlier steps, so with a cap of 5 the fourth wait is
    // 5 and not 8. Stopping the shift at four keeps it from overflowing.
    const qint64 minutes = n > 4 ? options_.timings.maxRetryDelay.count()
                                 : std::min<qint64>(qint64(1) << (n - 1), options_.timings.maxRetryDelay.count());
    retryAfter_.insert(accountId, db_->now() + minutes * 60 * 1000);
    mark(Aspect::accounts);
}

// Takes accounts until the queue is empty; one account's failure is recorded in the pass and does
// not stop the others. A success wipes the account's failure count and retry time, so its back-off
// starts over.
QCoro::Task<> AppState::syncWorker(std::shared_ptr<SyncPass> pass)
{
    const AliveToken::Guard guard = alive_.guard();
    while (live(guard) && !pass->queue.isEmpty()) {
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
            std::function<void(QString)> progress = statusProgress();
            ids = co_await syncGuarded(account, progress, options);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!live(guard))
            co_return;
        if (!failure) {
            pass->newCount += int(ids.size());
            pass->newIds += ids;
            failCounts_.remove(id);
            retryAfter_.remove(id);
            mark(Aspect::accounts);
            reload();
            notify();
            continue;
        }
        if (state_failure::sessionExpired(failure)) {
            reloginNeeded_.insert(id);
            mark(Aspect::accounts);
        }
        const bool transient = state_failure::transient(failure);
        // Has to come before the count is read below: a first failure then reads 1 and stays
        // silent in a quiet pass, while a second reads 2 and becomes an error line.
        if (transient)
            recordTransientFailure(id);
        if (pass->options.quiet && transient && failCounts_.value(id) < 2)
            pass->silentRetries += 1;
        else
            pass->errorLines << redactSecrets(account.email + QStringLiteral(": ") + state_failure::textOf(failure));
    }
}

QCoro::Task<> AppState::syncAll(SyncAllOptions options)
{
    if (syncing_ || accounts_.isEmpty() || disposed_)
        co_return;
    const AliveToken::Guard guard = alive_.guard();
    syncing_ = true;
    // However the pass ends, the next one may start.
    const auto done = qScopeGuard([this, guard] {
        if (guard && syncing_) {
            syncing_ = false;
            mark(Aspect::status);
        }
    });
    if (!options.quiet)
        setErrorText(std::nullopt);
    setStatus(kSyncing);
    notify();

    auto pass = std::make_shared<SyncPass>();
    pass->options = options;
    pass->started = db_->now();
    for (const Account &account : std::as_const(accounts_)) {
        const qint64 id = *account.id;
        if (account.kind == AccountKind::local || !account.enabled || reloginNeeded_.contains(id))
            continue;
        // Only quiet passes respect the back-off; one the user asked for tries the account
        // regardless.
        if (options.quiet && retryAfter_.contains(id) && retryAfter_.value(id) > pass->started)
            continue;
        pass->queue << account;
    }

    const int workers = std::min<int>(int(pass->queue.size()), kMaxWorkers);
    std::vector<QCoro::Task<>> running;
    // QCoro tasks start when they are created, so the workers already run side by side here; the
    // loop below only waits for them all to end.
    for (int i = 0; i < workers; ++i)
        running.push_back(syncWorker(pass));
    for (QCoro::Task<> &worker : running)
        co_await std::move(worker);
    if (!live(guard))
        co_return;

    setStatus(pass->newCount > 0 ? kClassifying : QString());
    notify();
    try {
        std::function<void(int)> onProgress = [this, guard](int n) {
            if (!live(guard))
                return;
            setStatus(kClassifying + QStringLiteral(" (") + QString::number(n) + QStringLiteral(")"));
            reload();
            notify();
        };
        co_await classifier_->run(onProgress);
    } catch (const std::exception &e) {
        // The store failed under the classifier; the mails stay waiting for the next pass.
        pass->errorLines << redactSecrets(failureText(e));
    }
    if (!live(guard))
        co_return;
    // The classifier's own error is mentioned only while the agent is enabled.
    if (classifier_->lastError() && agent_->enabled())
        pass->errorLines << redactSecrets(QStringLiteral("Tolvi AI: ") + *classifier_->lastError() +
                                          QStringLiteral(" (kural tahmini kullanıldı)"));

    syncing_ = false;
    if (!pass->errorLines.isEmpty())
        setStatus(QString());
    else if (pass->silentRetries > 0)
        setStatus(kRetrying);
    else
        setStatus(upToDate(db_->now()));

    // A quiet pass that brought new mail keeps its errors to itself; with no new mail, or in a
    // pass that is not quiet, they are shown.
    if (!pass->errorLines.isEmpty() && (!options.quiet || pass->newCount == 0)) {
        const QString text = pass->errorLines.join(QLatin1Char('\n'));
        syncError_ = text;
        setErrorText(text);
    } else if (pass->errorLines.isEmpty() && failCounts_.isEmpty() && error_ == syncError_) {
        // Reached only if the error bar still holds the text of an earlier pass, so a message from
        // another action is not wiped, and only once no account has a failure count left.
        syncError_.reset();
        setErrorText(std::nullopt);
    }
    reload();
    notify();

    fireAndForget(indexAttachments(), QStringLiteral("ek dizini"));

    if (!pass->newIds.isEmpty() && onNewMails_) {
        const QList<qint64> ids = pass->newIds;
        try {
            co_await onNewMails_(ids);
        } catch (const std::exception &e) {
            qDebug().noquote() << QStringLiteral("bildirim: ") + redactSecrets(failureText(e));
        }
    }
}

// Syncs one account whatever its back-off says: the retry time is dropped at once, the failure
// count only after success. A failure is shown and also rethrown, so the caller learns of it as
// well.
QCoro::Task<> AppState::syncAccountNow(Account account)
{
    if (account.kind == AccountKind::local || !account.id || disposed_)
        co_return;
    const AliveToken::Guard guard = alive_.guard();
    const qint64 id = *account.id;
    retryAfter_.remove(id);
    mark(Aspect::accounts);
    setStatus(account.email + QStringLiteral(" senkronize ediliyor…"));
    notify();

    std::exception_ptr failure;
    try {
        std::function<void(QString)> progress = statusProgress();
        const SyncOptions full;
        co_await syncGuarded(account, progress, full);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!live(guard)) {
        // Even with the state gone the caller still receives the failure; only the updates to the
        // state are skipped.
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }
    if (!failure) {
        failCounts_.remove(id);
        setStatus(upToDate(db_->now()));
        reload();
        notify();
        co_return;
    }
    if (state_failure::sessionExpired(failure))
        reloginNeeded_.insert(id);
    setStatus(QString());
    setErrorText(account.email + QStringLiteral(": ") + state_failure::textOf(failure));
    reload();
    notify();
    std::rethrow_exception(failure);
}
