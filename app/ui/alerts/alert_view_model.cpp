/*
 * Holds the alert list and gives each entry a timer, both tied together by the entry's key. Keys
 * only count up, so a late timer cannot hit a newer card. add() arms a timer for each new entry,
 * and its end either removes the entry or, under the pointer, arms it again.
 */
#include "ui/alerts/alert_view_model.h"

#include <QPointer>
#include <algorithm>

AlertViewModel::AlertViewModel(std::shared_ptr<AlertTimers> timers) : timers_(std::move(timers)) {}

AlertViewModel::~AlertViewModel()
{
    for (AlertTimers::Id id : std::as_const(timerOf_))
        timers_->cancel(id);
}

void AlertViewModel::add(const QList<NotifyItem> &items, int seconds, const QString &position)
{
    seconds_ = seconds;
    position_ = position;
    // Walked backwards because each alert is prepended: a batch A, B puts B in front, then A
    // before it, giving A, B.
    for (auto it = items.crbegin(); it != items.crend(); ++it) {
        // Alerts without a positive mail id never replace one another.
        if (it->mailId > 0) {
            const qint64 mailId = it->mailId;
            for (const AlertEntry &e : std::as_const(items_)) {
                if (e.item.mailId == mailId && timerOf_.contains(e.key))
                    timers_->cancel(timerOf_.take(e.key));
            }
            items_.removeIf([mailId](const AlertEntry &e) { return e.item.mailId == mailId; });
        }
        items_.prepend(AlertEntry{++lastKey_, *it});
        arm(lastKey_);
    }
    Q_EMIT changed();
}

void AlertViewModel::arm(quint64 key)
{
    if (timerOf_.contains(key))
        timers_->cancel(timerOf_.take(key));
    // With no positive period the alert stays until it is removed or replaced.
    if (seconds_ <= 0)
        return;
    timerOf_.insert(key, timers_->start(qint64(seconds_) * 1000, [self = QPointer<AlertViewModel>(this), key] {
        if (!self)
            return;
        // This timer has ended, so its id goes before arm() or remove() could cancel it.
        self->timerOf_.remove(key);
        if (self->hovered_)
            self->arm(key);
        else
            self->remove(key);
    }));
}

void AlertViewModel::remove(quint64 key)
{
    if (timerOf_.contains(key))
        timers_->cancel(timerOf_.take(key));
    if (items_.removeIf([key](const AlertEntry &e) { return e.key == key; }) > 0)
        Q_EMIT changed();
}

void AlertViewModel::clear()
{
    for (AlertTimers::Id id : std::as_const(timerOf_))
        timers_->cancel(id);
    timerOf_.clear();
    items_.clear();
    Q_EMIT changed();
}

void AlertViewModel::setHovered(bool hovered)
{
    hovered_ = hovered;
}

std::optional<QRectF> alertWindowBounds(int count, const QString &position, const QRectF &workArea)
{
    const int n = std::min(count, AlertViewModel::kShownCards);
    if (n <= 0)
        return std::nullopt;
    const int footer = count > AlertViewModel::kShownCards ? 30 : 0;
    // For 5 alerts: 3 * 104 + 2 * 8 + 30 + 2 = 360.
    const double height = n * 104 + (n - 1) * 8 + footer + 2;
    const double top = position == QLatin1String("topRight") ? workArea.top() + 16 : workArea.bottom() - height - 16;
    const double left = workArea.right() - 380 - 16;
    return QRectF(left, top, 382, height);
}
