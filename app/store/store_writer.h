#pragma once
#include "store/store_thread.h"

// The store's writer of one window, on which the backends store whole batches. Each job runs in
// one transaction (BEGIN IMMEDIATE); a job that throws leaves no change behind. The window's own
// connection keeps the small single-row writes, which never wait behind more than one short job.
class TOLVI_EXPORT StoreWriter : public StoreThread {
public:
    explicit StoreWriter(QString path, Clock clock = systemClock());
};
