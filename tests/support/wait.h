#pragma once
#include "core/failure.h"

#include <QEventLoop>
#include <QString>
#include <QTimer>
#include <chrono>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>
#include <source_location>
#include <type_traits>

namespace testwait {

// How long one wait() may take: far beyond the slowest honest wait of the suite on a busy
// machine, far below CTest's limit for the whole program.
inline constexpr std::chrono::milliseconds kDefaultDeadline{30'000};

// The deadline stretched by TOLVI_TEST_TIME_SCALE (a positive number, e.g. 3 on a slow machine).
std::chrono::milliseconds scaled(std::chrono::milliseconds deadline);

// Ends the program with a message naming the wait that hung.
[[noreturn]] void hung(std::chrono::milliseconds deadline, const std::source_location &where);

} // namespace testwait

// Runs the event loop until everything queued before this call has been delivered. Queued calls
// and zero-delay single shots arrive in the order they were posted, so work queued before (a
// server search after a pause of 0, a sync after sending with a delay of 0, a screen's timer
// of a scaled-down ScreenTimings) has begun by the time this returns: a check that something
// did not happen drains the work first and then reads the log, and needs no sleeping.
inline void deliverQueued()
{
    QEventLoop loop;
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    loop.exec();
}

// Runs the event loop until the task ends; its value, or its failure thrown again.
//
// QCoro::waitFor never returns when the task throws (the failure stays inside its helper
// coroutine), so the task runs inside a coroutine of ours that keeps the outcome.
//
// A task still running at the deadline ends the whole program through qFatal, naming the call.
// Returning or throwing instead is not safe: the task's frame stays suspended on whatever it
// awaits, and the test would go on to destroy the objects (servers, stores, this function's
// outcome) that the frame touches when it is resumed later, which crashes or corrupts a later
// test far from the cause.
template <typename T>
T wait(QCoro::Task<T> task, std::chrono::milliseconds deadline = testwait::kDefaultDeadline,
       std::source_location where = std::source_location::current())
{
    struct Outcome {
        bool done = false;
        std::exception_ptr failure;
        std::optional<std::conditional_t<std::is_void_v<T>, int, T>> result;
        QEventLoop loop;
    };
    // On this frame: wait() never returns while the coroutine below can still write to it.
    Outcome outcome;
    [](QCoro::Task<T> t, Outcome *o) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(t);
                o->result.emplace(0);
            } else {
                o->result.emplace(co_await std::move(t));
            }
        } catch (...) {
            o->failure = std::current_exception();
        }
        o->done = true;
        o->loop.quit();
    }(std::move(task), &outcome);

    if (!outcome.done) {
        const std::chrono::milliseconds limit = testwait::scaled(deadline);
        bool expired = false;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &outcome.loop, [&expired, &outcome] {
            expired = true;
            outcome.loop.quit();
        });
        timer.start(limit);
        // Again after any other reason exec() returns (QCoreApplication::exit ends every loop).
        while (!outcome.done && !expired)
            outcome.loop.exec();
        if (!outcome.done)
            testwait::hung(limit, where);
    }
    if (outcome.failure)
        std::rethrow_exception(outcome.failure);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome.result);
}

// The failure text a task ends with; nothing when it succeeds.
template <typename T>
std::optional<QString> failureTextOf(QCoro::Task<T> task, std::chrono::milliseconds deadline = testwait::kDefaultDeadline,
                                     std::source_location where = std::source_location::current())
{
    try {
        wait(std::move(task), deadline, where);
    } catch (const std::exception &e) {
        return failureText(e);
    }
    return std::nullopt;
}
