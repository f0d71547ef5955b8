#pragma once
#include "core/export.h"
#include "state/state_aspects.h"

#include <QMetaObject>
#include <QObject>
#include <concepts>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class AppState;

// The one shape of a screen's view model: a plain class (or QObject) over what its screen shows
// (the window's AppState, a controller, a notifier), without widgets, that
//  - names the aspects of AppState::changed it listens to (`static constexpr StateAspects
//    kAspects`; StateAspect::none for a screen that shows no part of the state);
//  - says the changes of what it holds beside the state (a form's text, a job's progress) through
//    `changed`: a `ViewChanges changed` member, or the `changed()` signal of a QObject;
//  - offers one snapshot record per region of its screen, a value whose == is defaulted;
//  - has its commands as methods, which the widgets call with the user's input.
// Its widget asserts `static_assert(ViewModel<…>)` and wires the regions once through a
// ViewBinder, which keeps nothing but what each region applied last.

// What a region shows: a value, compared so that an unchanged region is not touched.
template <class T>
concept ViewSnapshot = std::copyable<T> && std::equality_comparable<T>;

// The changes of a plain view model's own values; its screen follows them as it follows the
// state.
class TOLVI_EXPORT ViewChanges : public QObject {
    Q_OBJECT
public:
    void notify() { Q_EMIT happened(); }

Q_SIGNALS:
    void happened();
};

template <class VM>
concept SaysChangesByMember = requires(VM &vm) {
    { vm.changed } -> std::same_as<ViewChanges &>;
};

template <class VM>
concept SaysChangesBySignal = std::derived_from<VM, QObject> && requires {
    { &VM::changed } -> std::convertible_to<void (VM::*)()>;
};

template <class VM>
concept ViewModel = requires {
    { VM::kAspects } -> std::convertible_to<StateAspects>;
} && (SaysChangesByMember<VM> || SaysChangesBySignal<VM> || !requires { &VM::changed; });

// The snapshot a region applied last.
template <ViewSnapshot Snapshot>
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

// The one wiring of a screen to its view model. The widget names its regions in the order they
// apply (each its Shown<>, the view model's snapshot of it, and what shows it), then binds:
// follow() runs at once, on every notification of the state that names one of the view model's
// aspects, and on every change the view model says, while the widget lives.
class TOLVI_EXPORT ViewBinder {
public:
    ViewBinder() = default;
    ViewBinder(const ViewBinder &) = delete;
    ViewBinder &operator=(const ViewBinder &) = delete;

    template <ViewSnapshot S, class Snapshot, class Apply>
    void region(Shown<S> &shown, Snapshot snapshot, Apply apply)
    {
        regions_.push_back([&shown, snapshot = std::move(snapshot), apply = std::move(apply)] { shown.apply(snapshot(), apply); });
    }

    // type: Qt::QueuedConnection where a change can come from a control that a region replaces.
    template <ViewModel VM>
    void bind(AppState &state, VM &vm, QObject *widget, Qt::ConnectionType type = Qt::AutoConnection)
    {
        if constexpr (StateAspects(VM::kAspects) != StateAspects(StateAspect::none))
            listenTo(state, VM::kAspects, widget, [this, widget, type](StateAspects) { followOn(widget, type); });
        bindOwn(vm, widget, type);
    }

    // A view model that shows no part of the state.
    template <ViewModel VM>
        requires(StateAspects(VM::kAspects) == StateAspects(StateAspect::none))
    void bind(VM &vm, QObject *widget, Qt::ConnectionType type = Qt::AutoConnection)
    {
        bindOwn(vm, widget, type);
    }

    // Applies every region whose snapshot differs from the one it applied last.
    void follow() const;

private:
    template <class VM>
    void bindOwn(VM &vm, QObject *widget, Qt::ConnectionType type)
    {
        if constexpr (SaysChangesByMember<VM>)
            QObject::connect(&vm.changed, &ViewChanges::happened, widget, [this] { follow(); }, type);
        else if constexpr (SaysChangesBySignal<VM>)
            QObject::connect(&vm, &VM::changed, widget, [this] { follow(); }, type);
        follow();
    }
    void followOn(QObject *widget, Qt::ConnectionType type);

    std::vector<std::function<void()>> regions_;
};
