#pragma once
#include "core/export.h"

#include <QDialog>
#include <QPointer>
#include <optional>
#include <qcoro/qcorotask.h>
#include <type_traits>

// Opens dialog window-modal (open(), without an event loop of its own) and waits until it
// finishes: its result, or QDialog::Rejected when it goes away first. It deletes nothing.
TOLVI_EXPORT QCoro::Task<int> resultOf(QPointer<QDialog> dialog);

// A dialog as an awaited call: opened as resultOf does, its answer read by read(dialog, result)
// while it still lives, and only then deleted (later, from the event loop); none when it went
// away before it answered. The dialog is handed over: never set Qt::WA_DeleteOnClose on it (it
// would be gone before its answer is read, and the wait for it would never end).
template <typename Read>
auto askDialog(QDialog *dialog, Read read) -> QCoro::Task<std::optional<std::invoke_result_t<Read &, QDialog &, int>>>
{
    using Answer = std::invoke_result_t<Read &, QDialog &, int>;
    QPointer<QDialog> guard(dialog);
    auto waiting = resultOf(guard);
    const int result = co_await std::move(waiting);
    if (!guard)
        co_return std::nullopt;
    std::optional<Answer> answer(read(*guard, result));
    guard->deleteLater();
    co_return answer;
}
