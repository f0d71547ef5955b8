#pragma once
#include "core/clock.h"
#include "core/export.h"

#include <QFuture>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <type_traits>
#include <utility>

class AppDb;

// The store's writer of one window: a thread with a connection of its own to the window's
// database file (WAL), on which the backends store whole batches. Each job runs in one
// transaction (BEGIN IMMEDIATE) on that thread, one after another in the order submitted; its
// result, or its failure with the failure's own type and text, reaches the awaiting coroutine on
// the thread that submitted it. The window's own connection keeps the reads and the small
// single-row writes, which never wait behind more than one short job.
//
// Jobs are plain data in and out: a job captures values, never a pointer into an object of the
// caller, and touches nothing but the connection it is given.
class TOLVI_EXPORT StoreWriter {
public:
    using Job = std::function<void(AppDb &)>;

    // Starts the thread, which opens its connection to path (migrated as any connection is).
    explicit StoreWriter(QString path, Clock clock = systemClock());
    // close().
    ~StoreWriter();
    StoreWriter(const StoreWriter &) = delete;
    StoreWriter &operator=(const StoreWriter &) = delete;

    // Runs job(db) in one transaction on the writer and gives back what it returns. A job that
    // throws leaves no change behind. After close() nothing more runs: the job fails as a closed
    // connection fails (SqliteError, "database is closed").
    template <typename F>
    auto run(F job) -> QCoro::Task<std::invoke_result_t<F &, AppDb &>>
    {
        using T = std::invoke_result_t<F &, AppDb &>;
        if constexpr (std::is_void_v<T>) {
            QFuture<void> done = submit(Job(std::move(job)));
            co_await done;
        } else {
            auto result = std::make_shared<std::optional<T>>();
            Job wrapped = [result, job = std::move(job)](AppDb &db) mutable { result->emplace(job(db)); };
            QFuture<void> done = submit(std::move(wrapped));
            co_await done;
            T value = std::move(**result);
            co_return value;
        }
    }

    // Ends the writer: the job running now finishes (its transaction commits or rolls back),
    // the jobs still queued fail without running, and the connection closes. Waits only for
    // the running job, which is one short transaction. Idempotent.
    void close();
    bool isOpen() const;

    // The longest a job held its transaction so far, in milliseconds (for the benchmarks).
    double longestJobMs() const;

private:
    struct Queue;
    QFuture<void> submit(Job job);

    std::shared_ptr<Queue> queue_;
};
