#include "store/write_turn.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <sqlite3.h>
#include <thread>

namespace write_turn {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPollStep = std::chrono::microseconds(250);
// A waiter polls every kPollStep; one that called within this span is still waiting.
constexpr auto kStillWaiting = std::chrono::milliseconds(1);
// A batch writer gives way for at most this long before each transaction.
constexpr auto kMaxYield = std::chrono::milliseconds(20);

// The last time a connection outside the batch writers polled for the lock. Process-wide: a
// waiter on another store only costs a batch writer a millisecond.
std::atomic<std::int64_t> lastWaitNs{0};

thread_local bool batchWriter = false;
thread_local Clock::time_point waitStarted;

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

int busyWait(void *timeout, int count)
{
    const auto limit = std::chrono::milliseconds(reinterpret_cast<std::intptr_t>(timeout));
    const Clock::time_point now = Clock::now();
    if (count == 0)
        waitStarted = now;

    if (now - waitStarted >= limit)
        return 0;
    if (!batchWriter)
        lastWaitNs.store(nowNs(), std::memory_order_relaxed);
    // Through the default VFS, as SQLite's own busy time-out sleeps.
    if (sqlite3_vfs *vfs = sqlite3_vfs_find(nullptr); vfs && vfs->xSleep)
        vfs->xSleep(vfs, int(kPollStep.count()));
    else
        std::this_thread::sleep_for(kPollStep);
    return 1;
}

} // namespace

void installBusyWait(sqlite3 *handle, int timeoutMs)
{
    sqlite3_busy_handler(handle, &busyWait, reinterpret_cast<void *>(std::intptr_t(timeoutMs)));
}

void markBatchWriter()
{
    batchWriter = true;
}

bool someoneWaiting()
{
    const std::int64_t last = lastWaitNs.load(std::memory_order_relaxed);
    return last != 0 && nowNs() - last < std::chrono::duration_cast<std::chrono::nanoseconds>(kStillWaiting).count();
}

void yieldToWaiting()
{
    const Clock::time_point until = Clock::now() + kMaxYield;
    while (someoneWaiting() && Clock::now() < until)
        std::this_thread::sleep_for(kPollStep);
}

} // namespace write_turn
