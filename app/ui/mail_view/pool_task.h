#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <exception>
#include <memory>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

// Runs work on a pool of ours (never the global one) and resumes on the caller's thread with its
// result. Work copies in what it needs and shares nothing with the caller; a failure inside it
// gives a default value. The pool must outlive the job (its owner waits for it).
template <typename T, typename Work>
QCoro::Task<T> onPool(QThreadPool *pool, Work work)
{
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    pool->start([promise, work = std::move(work)]() mutable {
        T result{};
        try {
            result = work();
        } catch (...) {
            result = T{};
        }
        promise->addResult(std::move(result));
        promise->finish();
    });
    T value = co_await future;
    co_return value;
}
