/*
 * Passes on the first answer only; done_ is set before the signal goes out, so a slot that calls
 * answer again is ignored.
 */
#include "core/answer_once.h"

AnswerOnce::AnswerOnce(QObject *watched, int fallback)
{
    connect(watched, &QObject::destroyed, this, [this, fallback] { answer(fallback); });
}

void AnswerOnce::answer(int result)
{
    if (done_)
        return;
    done_ = true;
    Q_EMIT answered(result);
}
