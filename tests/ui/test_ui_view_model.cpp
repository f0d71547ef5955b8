// The one wiring of a screen to its view model: a region is touched only when its snapshot
// changed, on a notification of the state that names one of the view model's aspects or on a
// change the view model says itself, and never after its widget went.
#include "state/state_rig.h"

#include "state/app_state.h"
#include "ui/view_model.h"

#include <QTest>
#include <QWidget>
#include <memory>

namespace {

struct Count {
    int value = 0;
    bool operator==(const Count &) const = default;
};

// A plain view model: what it holds beside the state, said through its ViewChanges.
class CountViewModel {
public:
    static constexpr StateAspects kAspects = StateAspect::people;
    Count count() const { return {value}; }
    void bump()
    {
        ++value;
        changed.notify();
    }
    int value = 0;
    ViewChanges changed;
};

// A QObject view model that shows no part of the state.
class SignalViewModel : public QObject {
    Q_OBJECT
public:
    static constexpr StateAspects kAspects = StateAspect::none;
    int value = 0;
Q_SIGNALS:
    void changed();
};

struct WithoutChanges {
    static constexpr StateAspects kAspects = StateAspect::none;
};
struct WithoutAspects {
    ViewChanges changed;
};
struct ChangesOfAnotherKind {
    static constexpr StateAspects kAspects = StateAspect::none;
    int changed = 0;
};
static_assert(ViewModel<CountViewModel> && ViewModel<SignalViewModel> && ViewModel<WithoutChanges>);
static_assert(!ViewModel<WithoutAspects> && !ViewModel<ChangesOfAnotherKind>);

} // namespace

class TestUiViewModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void followsItsAspectsAndItsOwnChanges()
    {
        StateRig rig;
        rig.start();
        CountViewModel vm;
        auto widget = std::make_unique<QWidget>();
        Shown<Count> shown;
        QList<int> seen;
        ViewBinder binder;
        binder.region(shown, [&] { return vm.count(); }, [&](const Count &c) { seen << c.value; });
        binder.bind(*rig.state, vm, widget.get());
        QCOMPARE(seen, QList<int>{0}); // shown at once

        Q_EMIT rig.state->changed(StateAspect::people); // nothing changed: nothing touched
        QCOMPARE(seen, QList<int>{0});
        vm.value = 1;
        Q_EMIT rig.state->changed(StateAspect::list); // an aspect it does not name
        QCOMPARE(seen, QList<int>{0});
        Q_EMIT rig.state->changed(StateAspect::list | StateAspect::people);
        QCOMPARE(seen, (QList<int>{0, 1}));
        vm.bump();
        QCOMPARE(seen, (QList<int>{0, 1, 2}));
        QCOMPARE(shown.applied(), 3);

        widget.reset();
        vm.bump();
        Q_EMIT rig.state->changed(StateAspect::people);
        QCOMPARE(seen, (QList<int>{0, 1, 2}));
    }

    // Queued, as a screen binds whose region replaces the control that caused the change: the
    // regions apply on the next turn, in their order, each once for what changed.
    void queuedRegionsInTheirOrder()
    {
        SignalViewModel vm;
        QWidget widget;
        Shown<Count> first, second;
        QStringList seen;
        ViewBinder binder;
        binder.region(first, [&] { return Count{vm.value}; }, [&](const Count &c) { seen << QStringLiteral("a%1").arg(c.value); });
        binder.region(second, [&] { return Count{vm.value / 2}; }, [&](const Count &c) { seen << QStringLiteral("b%1").arg(c.value); });
        binder.bind(vm, &widget, Qt::QueuedConnection);
        QCOMPARE(seen, (QStringList{"a0", "b0"}));
        vm.value = 1;
        Q_EMIT vm.changed();
        QCOMPARE(seen.size(), 2); // not yet
        QTRY_COMPARE(seen, (QStringList{"a0", "b0", "a1"}));
        vm.value = 2;
        Q_EMIT vm.changed();
        QTRY_COMPARE(seen, (QStringList{"a0", "b0", "a1", "a2", "b1"}));
        first.forget(); // restyled: applied again though unchanged
        binder.follow();
        QCOMPARE(seen.last(), QStringLiteral("a2"));
    }
};

QTEST_MAIN(TestUiViewModel)
#include "test_ui_view_model.moc"
