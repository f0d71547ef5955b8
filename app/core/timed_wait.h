#pragma once
#include "core/export.h"

#include <QObject>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

// An outcome that arrives once, from whichever signal comes first.
class TOLVI_EXPORT OneShot : public QObject {
    Q_OBJECT
public:
    bool fired() const { return fired_; }
    bool value() const { return value_; }
    // Only the first call counts.
    void fire(bool value);

Q_SIGNALS:
    void done();

private:
    bool fired_ = false;
    bool value_ = false;
};

// The shot's value once it fired; false when the time-out passed first.
TOLVI_EXPORT QCoro::Task<bool> waitForShot(OneShot *shot, std::chrono::milliseconds timeout);

// The task's result, or nothing when it has not finished within the limit. A task that runs
// over goes on in the background until it ends by its own limits; its result is dropped.
template <typename T>
QCoro::Task<std::optional<T>> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds limit)
{
    struct State {
        OneShot shot;
        std::optional<T> value;
        std::exception_ptr failure;
    };
    auto state = std::make_shared<State>();
    [](QCoro::Task<T> t, std::shared_ptr<State> s) -> QCoro::Task<> {
        try {
            s->value.emplace(co_await std::move(t));
        } catch (...) {
            s->failure = std::current_exception();
        }
        s->shot.fire(true);
    }(std::move(task), state);
    if (!co_await waitForShot(&state->shot, limit))
        co_return std::nullopt;
    if (state->failure)
        std::rethrow_exception(state->failure);
    co_return std::move(state->value);
}
