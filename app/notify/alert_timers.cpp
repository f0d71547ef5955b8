/*
 * Runs one-shot callbacks on QTimers held in a table by id. Firing and cancelling both take the
 * timer out of that table, so whichever comes first wins.
 */
#include "notify/alert_timers.h"

#include <QHash>
#include <QTimer>

namespace {

class LoopAlertTimers : public AlertTimers {
public:
    ~LoopAlertTimers() override { qDeleteAll(timers_); }

    Id start(qint64 ms, std::function<void()> fire) override
    {
        const Id id = ++last_;
        auto *timer = new QTimer;
        timer->setSingleShot(true);
        timer->setInterval(std::chrono::milliseconds(ms));
        QObject::connect(timer, &QTimer::timeout, timer, [this, id, fire = std::move(fire)] {
            // Taken out before fire runs, so a cancel from inside it finds nothing; deleteLater
            // because this timer is still emitting.
            if (QTimer *done = timers_.take(id))
                done->deleteLater();
            fire();
        });
        timers_.insert(id, timer);
        timer->start();
        return id;
    }

    void cancel(Id id) override
    {
        if (QTimer *timer = timers_.take(id)) {
            timer->stop();
            timer->deleteLater();
        }
    }

private:
    Id last_ = 0;
    QHash<Id, QTimer *> timers_;
};

} // namespace

std::shared_ptr<AlertTimers> loopAlertTimers()
{
    return std::make_shared<LoopAlertTimers>();
}
