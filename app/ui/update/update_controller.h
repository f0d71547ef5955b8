#pragma once
#include "core/export.h"

#include <QObject>
#include <chrono>
#include <qcoro/qcorotask.h>

// What the main window knows of updates: when the program looks for one and what the screens show
// of it. This build has no updater, so self-update is off: the controller stays idle, start()
// checks nothing and the gate shows only its child.
class TOLVI_EXPORT UpdateController : public QObject {
    Q_OBJECT
public:
    enum class Phase { idle };

    UpdateController();
    ~UpdateController() override;

    Phase phase() const { return phase_; }
    // Whether self-update is on (never without an updater).
    bool enabled() const { return false; }
    std::chrono::hours checkInterval() const { return std::chrono::hours(3); }

    // The start-up check and then one every checkInterval(), when self-update is on; ends after
    // the first check.
    QCoro::Task<> start();
    // Stops the checks; the window calls it when it is torn down.
    void dispose();

Q_SIGNALS:
    void changed();

private:
    Phase phase_ = Phase::idle;
};
