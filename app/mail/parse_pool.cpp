/*
 * Runs jobs on one shared pool and reports them through a single future. Every job holds the same
 * batch, so it lives until the last one is done; whichever job ends last passes on a failure, if
 * there was one, and finishes the promise.
 */
#include "mail/parse_pool.h"

#include "core/pool_task.h"

#include <QPromise>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>

namespace parse_pool {

namespace {

struct PoolBatch {
    QPromise<void> promise;
    std::atomic<size_t> left{0};
    std::mutex mutex;
    std::vector<std::exception_ptr> failures;
};

} // namespace

QThreadPool &pool()
{
    static QThreadPool *shared = newOwnPool(QStringLiteral("mail-parse"), std::max(2, QThread::idealThreadCount() - 1));
    return *shared;
}

QFuture<void> runAll(std::vector<std::function<void()>> jobs)
{
    auto batch = std::make_shared<PoolBatch>();
    QFuture<void> future = batch->promise.future();
    batch->promise.start();
    if (jobs.empty()) {
        batch->promise.finish();
        return future;
    }
    batch->failures.resize(jobs.size());
    // The full count is set before the first start, so a quick job cannot reach zero while others
    // are still being queued.
    batch->left = jobs.size();
    for (size_t i = 0; i < jobs.size(); ++i) {
        pool().start([batch, i, job = std::move(jobs[i])]() mutable {
            try {
                job();
            } catch (...) {
                std::lock_guard lock(batch->mutex);
                batch->failures[i] = std::current_exception();
            }
            job = nullptr; // the inputs go on this thread
            // fetch_sub returns the old value, so only the last job sees 1. All writes to failures
            // come before their job's countdown, so the loop below needs no lock.
            if (batch->left.fetch_sub(1) != 1)
                return;
            for (const std::exception_ptr &f : batch->failures) {
                if (f) {
                    batch->promise.setException(f);
                    break;
                }
            }
            batch->promise.finish();
        });
    }
    return future;
}

} // namespace parse_pool
