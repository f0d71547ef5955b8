#pragma once
#include "core/export.h"
#include "state/state_aspects.h"

#include <QMetaObject>
#include <functional>
#include <optional>
#include <utility>

class AppState;
class QObject;

// The one shape of a screen's view model (CommandsViewModel, the bars', the sidebar's, the
// insight card's, the reading pane's): a plain class over the window's AppState, without
// widgets, that
//  - names the aspects of AppState::changed it listens to (`static constexpr StateAspects
//    kAspects`);
//  - offers one snapshot record per region of its screen, a value compared with ==;
//  - has its commands as methods, which the widgets call with the user's input.
// A widget keeps one Shown<> per region and touches its children only when the region's
// snapshot differs from the one it applied last.

// The snapshot a region applied last.
template <class Snapshot>
class Shown {
public:
    // Runs apply(next) when next differs from the snapshot applied last (or none was); whether
    // it ran.
    template <class Apply>
    bool apply(const Snapshot &next, Apply &&apply)
    {
        if (last_ && *last_ == next)
            return false;
        last_ = next;
        ++applied_;
        std::forward<Apply>(apply)(*last_);
        return true;
    }

    const std::optional<Snapshot> &last() const { return last_; }
    // The next apply runs whatever it is given (the widgets were rebuilt or restyled).
    void forget() { last_.reset(); }
    // How often the region touched its widgets.
    int applied() const { return applied_; }

private:
    std::optional<Snapshot> last_;
    int applied_ = 0;
};

// Calls onChange with the aspects of every notification of state that names one of aspects,
// while context lives.
TOLVI_EXPORT QMetaObject::Connection listenTo(AppState &state, StateAspects aspects, QObject *context,
                                              std::function<void(StateAspects)> onChange);
