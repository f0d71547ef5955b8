#include "core/timed_wait.h"

void OneShot::fire(bool value)
{
    if (fired_)
        return;
    fired_ = true;
    value_ = value;
    Q_EMIT done();
}

QCoro::Task<bool> waitForShot(OneShot *shot, std::chrono::milliseconds timeout)
{
    if (!shot->fired())
        co_await qCoro(shot, &OneShot::done, timeout);
    co_return shot->fired() && shot->value();
}
