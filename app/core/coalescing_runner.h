#pragma once
#include "core/export.h"

#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

// Runs one asynchronous task so that requests made while it runs collapse into a single
// further pass. The caller that starts a pass waits until the last pass has finished and
// receives a failure of any pass (no further pass follows a failure); a caller arriving
// during a pass only asks for one more and returns at once. Single event loop; no locking.
class TOLVI_EXPORT CoalescingRunner {
public:
    using TaskFunction = std::function<QCoro::Task<>()>;

    explicit CoalescingRunner(TaskFunction task);
    // A pass in progress finishes, but no further pass starts once the runner is gone.
    ~CoalescingRunner();
    CoalescingRunner(const CoalescingRunner &) = delete;
    CoalescingRunner &operator=(const CoalescingRunner &) = delete;

    QCoro::Task<> run();
    bool isRunning() const;

private:
    struct State {
        TaskFunction task;
        bool running = false;
        bool rerun = false;
        bool disposed = false;
    };
    // The passes run on a shared state, so a pass that outlives the runner touches no freed memory.
    static QCoro::Task<> passes(std::shared_ptr<State> state);

    std::shared_ptr<State> state_;
};
