#pragma once
#include "core/export.h"
#include "state/state_aspects.h"

#include <functional>

// The one notification hub of a window's state. Parts mark the aspects they changed; notify()
// sends everything marked since the last notification as one, so a notification carries exactly
// the aspects that changed, whichever parts changed them. Once disposed it sends nothing.
class TOLVI_EXPORT StateNotifier {
public:
    using Emit = std::function<void(StateAspects)>;

    explicit StateNotifier(Emit emit) : emit_(std::move(emit)) {}

    void mark(StateAspects aspects) { pending_ |= aspects; }
    // Sends what was marked (and extra), and starts over.
    void notify(StateAspects extra = {});
    // Drops what was marked without sending it.
    void discard() { pending_ = {}; }
    void dispose() { disposed_ = true; }
    bool disposed() const { return disposed_; }

private:
    Emit emit_;
    StateAspects pending_;
    bool disposed_ = false;
};
