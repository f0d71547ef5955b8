#pragma once
// Alert timers on a clock of the test's own: nothing fires until advance() moves the time past it.
#include "notify/alert_timers.h"

#include <QtGlobal>
#include <map>

class FakeAlertTimers : public AlertTimers {
public:
    qint64 now = 0;

    Id start(qint64 ms, std::function<void()> fire) override
    {
        const Id id = ++last_;
        pending_[id] = Pending{now + ms, std::move(fire)};
        return id;
    }
    void cancel(Id id) override { pending_.erase(id); }

    // Moves the clock by ms, firing every timer that comes due, in the order of their times
    // (a timer started by a firing one fires too when it is due).
    void advance(qint64 ms)
    {
        const qint64 until = now + ms;
        for (;;) {
            auto next = pending_.end();
            for (auto it = pending_.begin(); it != pending_.end(); ++it) {
                if (it->second.at <= until && (next == pending_.end() || it->second.at < next->second.at))
                    next = it;
            }
            if (next == pending_.end())
                break;
            now = next->second.at;
            std::function<void()> fire = std::move(next->second.fire);
            pending_.erase(next);
            fire();
        }
        now = until;
    }
    int pending() const { return int(pending_.size()); }

private:
    struct Pending {
        qint64 at = 0;
        std::function<void()> fire;
    };
    Id last_ = 0;
    std::map<Id, Pending> pending_;
};
