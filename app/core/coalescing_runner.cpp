/*
 * Loops over one task while requests that arrive meanwhile only set a flag, on a state shared by
 * the runner and the coroutine.
 */
#include "core/coalescing_runner.h"

CoalescingRunner::CoalescingRunner(TaskFunction task) : state_(std::make_shared<State>())
{
    state_->task = std::move(task);
}

CoalescingRunner::~CoalescingRunner()
{
    state_->disposed = true;
}

bool CoalescingRunner::isRunning() const
{
    return state_->running;
}

QCoro::Task<> CoalescingRunner::run()
{
    if (state_->running) {
        state_->rerun = true;
        return []() -> QCoro::Task<> { co_return; }();
    }
    return passes(state_);
}

QCoro::Task<> CoalescingRunner::passes(std::shared_ptr<State> state)
{
    state->running = true;
    do {
        // Cleared before the task starts, so a request made during this pass is still seen by the
        // loop test; three such requests give one more pass.
        state->rerun = false;
        try {
            // The state keeps the function, and so whatever its coroutine refers to, alive
            // until the pass ends.
            co_await state->task();
        } catch (...) {
            // Without this reset a failed pass would make later calls of run() return at once and
            // do nothing.
            state->running = false;
            throw;
        }
    } while (state->rerun && !state->disposed);
    state->running = false;
}
