#include "state/app_state.h"

#include "core/async.h"
#include "store/app_db.h"

#include <ctime>
#include <qcoro/qcorotimer.h>

AppState::AppState(std::unique_ptr<AppDb> db, AppStateOptions options)
    : context_(std::move(db), std::move(options), [this](StateAspects aspects) { Q_EMIT changed(aspects); }),
      list_(context_), indexer_(context_, list_), sync_(context_, list_, indexer_), actions_(context_, list_, sync_),
      accounts_(context_, list_, sync_), people_(context_, list_), settings_(context_, sync_),
      aiTasks_(context_, settings_), assistant_(context_), lookups_(context_)
{
    if (context_.options().firstListOnReader)
        fireAndForget(readFirstList(), QStringLiteral("ilk liste"));
    else
        list_.reload();
    context_.discardMarks();
    if (context_.options().autoSync)
        sync_.start();
}

QCoro::Task<> AppState::readFirstList()
{
    const AliveToken::Guard guard = context_.guard();
    QCoro::Task<> read = list_.readFirst();
    co_await std::move(read);
    if (guard && !context_.disposed())
        context_.notify();
}

namespace {

qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

} // namespace

QCoro::Task<> AppState::releaseStoreMemory()
{
    // Each page freed can be a fault of 20-80 us: small steps, as many as fit in a few
    // milliseconds of a turn.
    constexpr int kStepPages = 16;
    constexpr qint64 kTurnNs = 3'000'000;
    const AliveToken::Guard guard = context_.guard();
    for (;;) {
        // By the thread's own clock: on a loaded machine the wall clock would give each turn
        // less work, and the release could outlast the pause it follows.
        const qint64 start = threadCpuNs();
        while (threadCpuNs() - start < kTurnNs)
            if (context_.db().db().releaseMemoryStep(kStepPages))
                co_return;
        auto next = QCoro::sleepFor(std::chrono::milliseconds(0));
        co_await std::move(next);
        if (!guard || context_.disposed())
            co_return;
    }
}

AppState::~AppState()
{
    // Coroutines still running stop at their next check, before any part goes.
    context_.endLife();
}

void AppState::dispose()
{
    if (context_.disposed())
        return;
    sync_.stop();
    context_.dispose();
    disconnect(this, &AppState::changed, nullptr, nullptr);
}
