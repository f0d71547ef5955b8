#pragma once
#include "core/export.h"

#include <QtGlobal>
#include <functional>
#include <memory>

// The timers of alerts (an in-app batch, a card of the alert window): one-shot callbacks after a
// delay, cancelled by their id. Tests drive a fake of their own instead of waiting.
class TOLVI_EXPORT AlertTimers {
public:
    using Id = quint64;
    virtual ~AlertTimers() = default;
    // A new id (never 0) for a callback that runs once, ms from now, on the event loop.
    virtual Id start(qint64 ms, std::function<void()> fire) = 0;
    // A timer that already fired or was cancelled is ignored.
    virtual void cancel(Id id) = 0;
};

// Timers on the event loop (QTimer).
TOLVI_EXPORT std::shared_ptr<AlertTimers> loopAlertTimers();
