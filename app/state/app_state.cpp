#include "state/app_state.h"

#include "core/async.h"
#include "store/app_db.h"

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

QCoro::Task<> AppState::releaseStoreMemory()
{
    // 1 MB a turn: a few milliseconds of the window thread where each page freed is a fault.
    constexpr int kStepPages = 256;
    const AliveToken::Guard guard = context_.guard();
    while (!context_.db().db().releaseMemoryStep(kStepPages)) {
        auto turn = QCoro::sleepFor(std::chrono::milliseconds(0));
        co_await std::move(turn);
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
