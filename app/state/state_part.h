#pragma once
#include "core/async.h"
#include "state/state_context.h"

// What every part of a window's state is built on: the shared context, and the check after
// every wait. A part belongs to its state: it is never copied.
class StatePart {
public:
    StatePart(const StatePart &) = delete;
    StatePart &operator=(const StatePart &) = delete;

protected:
    explicit StatePart(StateContext &context) : ctx_(context) {}

    // The state is still there and not disposed. The guard is looked at first, so a part that
    // is gone is never touched.
    bool live(const AliveToken::Guard &guard) const { return guard && !ctx_.disposed(); }

    StateContext &ctx_;
};
