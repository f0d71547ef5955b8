#pragma once
#include "core/export.h"

#include <QString>
#include <memory>
#include <qcoro/qcorotask.h>

// Marks a state object alive. A coroutine of the object takes a guard before its first
// co_await and checks it after every co_await before it touches the object again.
class TOLVI_EXPORT AliveToken {
public:
    class Guard {
    public:
        explicit operator bool() const { return !flag_.expired(); }

    private:
        friend class AliveToken;
        explicit Guard(std::weak_ptr<int> flag) : flag_(std::move(flag)) {}
        std::weak_ptr<int> flag_;
    };

    AliveToken() : flag_(std::make_shared<int>(0)) {}
    AliveToken(const AliveToken &) = delete;
    AliveToken &operator=(const AliveToken &) = delete;

    Guard guard() const { return Guard(flag_); }

private:
    std::shared_ptr<int> flag_;
};

namespace detail {
TOLVI_EXPORT void reportDetachedFailure(const QString &context, const QString &text);
TOLVI_EXPORT QString currentFailureText();
} // namespace detail

// Runs work that nobody awaits. A failure is caught and printed, redacted, to the debug
// output with the given context; it never escapes to the event loop.
template <typename T>
void fireAndForget(QCoro::Task<T> task, QString context)
{
    [](QCoro::Task<T> t, QString ctx) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
            detail::reportDetachedFailure(ctx, detail::currentFailureText());
        }
    }(std::move(task), std::move(context));
}
