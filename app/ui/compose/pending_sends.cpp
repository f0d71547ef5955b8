#include "ui/compose/pending_sends.h"

#include "ui/compose/compose_view_model.h"

#include "core/timed_wait.h"

#include <memory>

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
    if (!any())
        co_return;
    // One shot fired from the event loop once nothing is pending. Awaiting `changed` itself in a
    // loop resumed this coroutine inside the signal's own slot, which then went on with its
    // awaiter already destroyed.
    auto settled = std::make_shared<OneShot>();
    connect(this, &PendingSends::changed, settled.get(), [this, shot = settled.get()] {
        counting_.removeAll(nullptr);
        if (!any())
            shot->fire(true);
    }, Qt::QueuedConnection);
    auto done = waitForShot(settled.get(), std::chrono::hours(1));
    co_await std::move(done);
}
