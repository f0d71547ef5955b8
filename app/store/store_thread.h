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

// A thread with a connection of its own to the window's database file (WAL) that runs jobs one
// after another in the order submitted; a job's result, or its failure with the failure's own
// type and text, reaches the awaiting coroutine on the thread that submitted it. The writer runs
// each job in one write transaction, the reader as plain reads.
//
// Jobs are plain data in and out: a job captures values, never a pointer into an object of the
// caller, and touches nothing but the connection it is given.
class TOLVI_EXPORT StoreThread {
public:
    using Job = std::function<void(AppDb &)>;

    // close().
    ~StoreThread();
    StoreThread(const StoreThread &) = delete;
    StoreThread &operator=(const StoreThread &) = delete;

    // Runs job(db) on the thread and gives back what it returns. After close() nothing more
    // runs: the job fails as a closed connection fails (SqliteError, "database is closed").
    template <typename F>
    auto run(F job) -> QCoro::Task<std::invoke_result_t<F &, AppDb &>>
    {
        return runIn(Lane::batch, std::move(job));
    }

    // A batch that may share one transaction with the batches of this kind queued right behind
    // it (the records of a sync's fetched batches): the writer takes such jobs as they wait in
    // the queue into one transaction, each in a savepoint of its own, for at most a few tens of
    // milliseconds and only while no window write (runFirst) and no other connection waits for
    // the lock. A job that throws leaves nothing of its own behind and fails alone; the others
    // commit together, and their results reach their callers after that commit (a failed commit
    // fails them all). The reader runs it as run() does.
    template <typename F>
    auto runGrouped(F job) -> QCoro::Task<std::invoke_result_t<F &, AppDb &>>
    {
        return runIn(Lane::grouped, std::move(job));
    }

    // A small write of the window (a flag, a setting), queued in front of the batches: it runs
    // as soon as the job running now ends, before every batch queued, in the order these were
    // queued. The window never waits for the write lock itself; a read that must see the write
    // awaits this first. close() still runs the window's writes queued before it.
    template <typename F>
    auto runFirst(F job) -> QCoro::Task<std::invoke_result_t<F &, AppDb &>>
    {
        return runIn(Lane::window, std::move(job));
    }

    // Ends the thread: the job running now finishes, the window's writes queued (runFirst)
    // run, the batches still queued fail without running, and the connection closes. Waits
    // only for the running job and those small writes. Idempotent.
    void close();
    bool isOpen() const;

    // The longest a job (or a transaction of grouped jobs) ran so far, in milliseconds, and how
    // many grouped jobs shared the largest such transaction (for the benchmarks).
    double longestJobMs() const;
    int largestGroup() const;

protected:
    enum class Mode { write, read };
    enum class Lane { batch, grouped, window };
    // Starts the thread, which opens its connection to path (migrated as any connection is).
    StoreThread(QString path, Clock clock, Mode mode, const QString &name);
    // The writer's: waits until the checkpoint asked for by its commits has run.
    void settleCheckpoints();

private:
    struct Queue;
    QFuture<void> submit(Job job, Lane lane);

    template <typename F>
    auto runIn(Lane lane, F job) -> QCoro::Task<std::invoke_result_t<F &, AppDb &>>
    {
        using T = std::invoke_result_t<F &, AppDb &>;
        if constexpr (std::is_void_v<T>) {
            QFuture<void> done = submit(Job(std::move(job)), lane);
            co_await done;
        } else {
            auto result = std::make_shared<std::optional<T>>();
            Job wrapped = [result, job = std::move(job)](AppDb &db) mutable { result->emplace(job(db)); };
            QFuture<void> done = submit(std::move(wrapped), lane);
            co_await done;
            T value = std::move(**result);
            co_return value;
        }
    }

    std::shared_ptr<Queue> queue_;
};
