/*
 * Keeps the in-app cards by key: showInApp() puts a batch in front and trims the list, then its
 * timer or dismiss() takes cards out again.
 */
#include "ui/program/mail_notifier.h"

#include "notify/alert_timers.h"

#include <QPointer>

MailNotifier::MailNotifier(std::shared_ptr<AlertTimers> timers)
    : timers_(timers ? std::move(timers) : loopAlertTimers())
{
}

MailNotifier::~MailNotifier() = default;

void MailNotifier::showInApp(const QList<NotifyItem> &items, int seconds)
{
    if (items.isEmpty())
        return;
    QList<quint64> batch;
    QList<InAppCard> front;
    for (const NotifyItem &item : items) {
        front << InAppCard{++lastKey_, item};
        batch << lastKey_;
    }
    // Cards 3, 2, 1 and two new items give 4, 5, 3, 2; card 1 drops off the end.
    inApp_ = front + inApp_;
    if (inApp_.size() > kMaxInApp)
        inApp_.resize(kMaxInApp);
    Q_EMIT changed();
    if (seconds <= 0)
        return;
    // The QPointer lets the timer outlast the notifier.
    timers_->start(qint64(seconds) * 1000, [self = QPointer<MailNotifier>(this), batch] {
        if (!self)
            return;
        // The size is the same when the whole batch was dismissed or trimmed earlier, so changed()
        // stays silent.
        const qsizetype before = self->inApp_.size();
        self->inApp_.removeIf([&batch](const InAppCard &card) { return batch.contains(card.key); });
        if (self->inApp_.size() != before)
            Q_EMIT self->changed();
    });
}

void MailNotifier::dismiss(quint64 key)
{
    if (inApp_.removeIf([key](const InAppCard &card) { return card.key == key; }) > 0)
        Q_EMIT changed();
}
