#pragma once
#include "core/failure.h"

#include <QString>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>
#include <type_traits>

// QCoro::waitFor never returns when the task throws (the failure stays inside its helper
// coroutine), so the failure is caught in a coroutine of ours and thrown again here.
template <typename T>
T wait(QCoro::Task<T> task)
{
    std::exception_ptr failure;
    std::optional<std::conditional_t<std::is_void_v<T>, int, T>> result;
    QCoro::waitFor([](QCoro::Task<T> t, std::exception_ptr *f, decltype(result) *r) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(t);
                r->emplace(0);
            } else {
                r->emplace(co_await std::move(t));
            }
        } catch (...) {
            *f = std::current_exception();
        }
    }(std::move(task), &failure, &result));
    if (failure)
        std::rethrow_exception(failure);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

// The failure text a task ends with; nothing when it succeeds.
template <typename T>
std::optional<QString> failureTextOf(QCoro::Task<T> task)
{
    try {
        wait(std::move(task));
    } catch (const std::exception &e) {
        return failureText(e);
    }
    return std::nullopt;
}
