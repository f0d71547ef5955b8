#pragma once
#include "store/store_thread.h"

// The store's writer of one window, on which the backends store whole batches. Each job runs in
// one transaction (BEGIN IMMEDIATE); a job that throws leaves no change behind. The window's own
// connection keeps the small single-row writes, which never wait behind more than one short job.
class TOLVI_EXPORT StoreWriter : public StoreThread {
public:
    explicit StoreWriter(QString path, Clock clock = systemClock());

    // The write-ahead log is copied back into the file (a checkpoint, which waits for the disk)
    // by whichever connection commits once the log has grown past its limit. The window's own
    // connection leaves that to this writer, so none of its small writes waits for the disk;
    // the writer hands it to a thread of its own, so none of its jobs waits for it either.
    static void takeCheckpointsFrom(AppDb &window);

    // The checkpoints run on a thread of their own (WalCheckpointer), after the commit that asked
    // for them returned. Waits until the one asked for last has run (for tests and benchmarks).
    using StoreThread::settleCheckpoints;
};
