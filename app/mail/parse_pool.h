#pragma once
#include "core/export.h"
#include "core/pool_task.h"

#include <QFuture>
#include <QList>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <utility>
#include <vector>

class QThreadPool;

// The CPU work of mail off the event loop: parsing fetched messages, extracting their text and
// building the records the store takes, on a pool of its own (never Qt's global pool). Inputs
// are moved in and results moved out; a job shares nothing with the caller or with other jobs.
namespace parse_pool {

// The pool: one per process, as many threads as cores less one (at least two).
TOLVI_EXPORT QThreadPool &pool();

// Runs every job on the pool, in parallel where threads are free, and ends once all have
// ended; the first failure (in job order) is rethrown to the caller.
TOLVI_EXPORT QFuture<void> runAll(std::vector<std::function<void()>> jobs);

// fn(input) for every input, the results in input order.
template <typename Out, typename In, typename F>
QCoro::Task<QList<Out>> map(QList<In> inputs, F fn)
{
    auto results = std::make_shared<std::vector<std::optional<Out>>>(size_t(inputs.size()));
    // Each job owns its input: nothing of the list is touched by two threads.
    std::vector<std::function<void()>> jobs;
    jobs.reserve(size_t(inputs.size()));
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        auto input = std::make_shared<In>(std::move(inputs[i]));
        jobs.push_back([results, input, fn, i] { (*results)[size_t(i)].emplace(fn(std::move(*input))); });
    }
    inputs.clear();
    QFuture<void> done = runAll(std::move(jobs));
    co_await done;
    QList<Out> out;
    out.reserve(qsizetype(results->size()));
    for (std::optional<Out> &r : *results)
        out.append(std::move(*r));
    co_return out;
}

// fn() on the pool, its failure rethrown to the caller. fn is moved, never copied: it may hold a
// large input.
template <typename Out, typename F>
QCoro::Task<Out> run(F fn)
{
    return runOnPool<Out>(pool(), std::move(fn));
}

} // namespace parse_pool
