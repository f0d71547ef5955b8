/*
 * Counts the mails still on their way and lets a caller wait until there are none. Composers
 * report each countdown and send through the started and ended methods, which update the shared
 * lists and counters and emit changed. settle triggers the waiting countdowns and then listens to
 * changed until any() is false. Each sendStarted needs exactly one sendEnded, or the count never
 * returns to zero.
 */
#include "ui/compose/pending_sends.h"

#include "ui/compose/compose_sending.h"

#include "core/timed_wait.h"

#include <memory>

PendingSends &PendingSends::instance()
{
    static PendingSends sends;
    return sends;
}

QList<ComposeViewModel *> PendingSends::composers() const
{
    return open_;
}

void PendingSends::composerOpened(ComposeViewModel *composer)
{
    if (!open_.contains(composer))
        open_.append(composer);
}

void PendingSends::composerClosed(ComposeViewModel *composer)
{
    open_.removeAll(composer);
}

void PendingSends::countdownStarted(ComposeSending *countdown)
{
    if (!counting_.contains(countdown))
        counting_.append(countdown);
    Q_EMIT changed();
}

void PendingSends::countdownEnded(ComposeSending *countdown)
{
    counting_.removeAll(countdown);
    // Countdowns destroyed without reporting leave null pointers, which would keep any() true.
    counting_.removeAll(nullptr);
    Q_EMIT changed();
}

void PendingSends::sendStarted()
{
    ++sending_;
    Q_EMIT changed();
}

void PendingSends::sendEnded(bool ok)
{
    --sending_;
    if (!ok)
        ++failures_;
    Q_EMIT changed();
}

QCoro::Task<bool> PendingSends::settle()
{
    // failures_ is never reset, so the result compares two readings: 2 before and 3 after gives
    // false.
    const int failedBefore = failures_;
    // A copy, because sendNow may lead to countdownEnded, which changes counting_ during the loop.
    const QList<QPointer<ComposeSending>> waiting = counting_;
    for (const QPointer<ComposeSending> &countdown : waiting)
        if (countdown)
            countdown->sendNow();
    counting_.removeAll(nullptr);
    if (!any())
        co_return failures_ == failedBefore;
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
    co_return failures_ == failedBefore;
}
