#include "ui/compose/pending_sends.h"

#include "ui/compose/compose_view_model.h"

#include <qcoro/qcorosignal.h>

PendingSends &PendingSends::instance()
{
    static PendingSends sends;
    return sends;
}

void PendingSends::countdownStarted(ComposeViewModel *composer)
{
    if (!counting_.contains(composer))
        counting_.append(composer);
    Q_EMIT changed();
}

void PendingSends::countdownEnded(ComposeViewModel *composer)
{
    counting_.removeAll(composer);
    counting_.removeAll(nullptr);
    Q_EMIT changed();
}

void PendingSends::sendStarted()
{
    ++sending_;
    Q_EMIT changed();
}

void PendingSends::sendEnded()
{
    --sending_;
    Q_EMIT changed();
}

QCoro::Task<> PendingSends::settle()
{
    const QList<QPointer<ComposeViewModel>> waiting = counting_;
    for (const QPointer<ComposeViewModel> &composer : waiting)
        if (composer)
            composer->sendNow();
    counting_.removeAll(nullptr);
    while (any()) {
        auto next = qCoro(this, &PendingSends::changed);
        co_await std::move(next);
        counting_.removeAll(nullptr);
    }
}
