#pragma once
#include "core/export.h"

struct sqlite3;

// Fair turns at the store's write lock between a window's own connection and the store's
// writer thread. SQLite's own busy time-out sleeps in growing steps (up to 100 ms) while it
// waits, and a writer that runs job after job takes the lock again within microseconds of each
// commit, so a small write of the window could wait behind many jobs. Here a connection that
// waits for the lock polls it in short steps and says so; a thread that writes in batches
// (`yieldToWaiting`) lets such a waiter in before it starts its next transaction.
namespace write_turn {

// Makes every wait of the connection for the lock a short-step poll, for at most timeoutMs.
TOLVI_EXPORT void installBusyWait(sqlite3 *handle, int timeoutMs);

// The calling thread writes in batches: its own waits do not count as a waiter's, and
// yieldToWaiting() gives way to the others.
TOLVI_EXPORT void markBatchWriter();

// Called before a batch transaction: while another connection has been waiting for the lock
// within the last moment, sleeps in short steps (a few milliseconds at most), so that it takes
// the lock first.
TOLVI_EXPORT void yieldToWaiting();

// Whether another connection has been waiting for the lock within the last moment (a batch
// writer ends its transaction sooner then).
TOLVI_EXPORT bool someoneWaiting();

} // namespace write_turn
