#pragma once
#include "core/export.h"

#include <QObject>

// One answer of something awaited that may end with a result or by going away (a dialog whose
// window closed): answered comes exactly once, with the first result given, or with fallback
// when the watched object is destroyed first. The awaiting coroutine owns it, so it cannot vanish
// while awaited (qCoro(answer, &AnswerOnce::answered)).
class TOLVI_EXPORT AnswerOnce : public QObject {
    Q_OBJECT
public:
    AnswerOnce(QObject *watched, int fallback);
    void answer(int result);

Q_SIGNALS:
    void answered(int result);

private:
    bool done_ = false;
};
