#pragma once

#include <QFuture>
#include <QPromise>
#include <QString>
#include <QThreadPool>
#include <exception>
#include <memory>
#include <optional>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

// A pool of our own, named for the debugger and the thread list, that lives until the process
// ends: callers keep it in a function-local static. expiryMs is how long an idle thread stays
// (Qt's 30 s unless given).
inline QThreadPool *newOwnPool(const QString &name, int maxThreads, std::optional<int> expiryMs = std::nullopt)
{
    auto *pool = new QThreadPool;
    pool->setObjectName(name);
    pool->setMaxThreadCount(maxThreads);
    if (expiryMs)
        pool->setExpiryTimeout(*expiryMs);
    return pool;
}

// Runs fn() on one of our pools (never Qt's global one) and resumes on the caller's thread with
// its result; a failure inside fn is rethrown to the caller. fn is moved, never copied (it may
// hold a large input), and is destroyed on the pool's thread. The pool must outlive the job.
template <typename T, typename F>
QCoro::Task<T> runOnPool(QThreadPool &pool, F fn)
{
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    pool.start([promise, fn = std::make_shared<std::optional<F>>(std::move(fn))]() mutable {
        try {
            promise->addResult((**fn)());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        fn->reset(); // what the job held goes on this thread
        promise->finish();
    });
    T value = co_await future;
    co_return value;
}
