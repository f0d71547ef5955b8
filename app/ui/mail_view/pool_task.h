#pragma once

#include "core/pool_task.h"

#include <utility>

// Work of the mail view on its pool: as runOnPool, but a failure inside the work gives a default
// value (a body that cannot be prepared or an image that cannot be decoded shows as empty).
template <typename T, typename Work>
QCoro::Task<T> onPool(QThreadPool *pool, Work work)
{
    return runOnPool<T>(*pool, [work = std::move(work)]() mutable {
        try {
            return T(work());
        } catch (...) {
            return T{};
        }
    });
}
