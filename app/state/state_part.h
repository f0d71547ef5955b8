#pragma once
#include "core/async.h"
#include "state/state_context.h"

// What every part of a window's state is built on: the shared context, and the check after
// every wait.
class StatePart {
protected:
    explicit StatePart(StateContext &context) : ctx_(context) {}

    // The state is still there and not disposed. The guard is looked at first, so a part that
    // is gone is never touched.
    bool live(const AliveToken::Guard &guard) const { return guard && !ctx_.disposed(); }

    StateContext &ctx_;
};
