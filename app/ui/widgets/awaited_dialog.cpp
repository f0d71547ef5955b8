#include "ui/widgets/awaited_dialog.h"

#include "core/answer_once.h"

#include <memory>
#include <qcoro/qcorosignal.h>

QCoro::Task<int> resultOf(QPointer<QDialog> dialog)
{
    if (!dialog)
        co_return QDialog::Rejected;
    // The coroutine owns the answer, so the wait ends even when the dialog goes first.
    auto answer = std::make_unique<AnswerOnce>(dialog.data(), QDialog::Rejected);
    QObject::connect(dialog.data(), &QDialog::finished, answer.get(), &AnswerOnce::answer);
    dialog->open();
    auto answered = qCoro(answer.get(), &AnswerOnce::answered);
    co_return co_await std::move(answered);
}

