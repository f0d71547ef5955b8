/*
 * Builds start-up options whose factories hand out test doubles, then passes them with the rig's
 * store to MainStart. A test calls run() first, optionally after adjusting what options()
 * returned; window() and state() dereference start and so are valid only afterwards.
 */
#pragma once
// The main window's start-up over a state on a real store file and the scriptable backend, with
// a fake tray and a recording notifier, offscreen.
#include "state/state_rig.h"
#include "support/fake_tray.h"
#include "support/recording_notifier.h"
#include "ui/program/app_tray.h"
#include "ui/program/main_start.h"
#include "ui/screen_timings.h"
#include "ui/shell/main_program.h"
#include "ui/shell/main_window.h"

#include <QApplication>

struct ProgramRig {
    StateRig rig;
    FakeTray::Seen tray;
    // Borrowed pointers, null until the factories in options() run; the doubles themselves are
    // handed over as unique_ptr.
    FakeTray *fakeTray = nullptr;
    RecordingNotifier *notifier = nullptr;
    int promotions = 0;
    bool promoteAnswer = true;
    std::unique_ptr<MainStart> start;

    MainStartOptions options(QStringList arguments = {})
    {
        ScreenTimings::setCurrent(ScreenTimings().scaled(0));
        MainStartOptions o;
        o.arguments = std::move(arguments);
        o.state = rig.options();
        // The factories capture this, so the rig must stay at its address while they can be
        // called.
        o.tray = [this] {
            auto backend = std::make_unique<FakeTray>(tray);
            fakeTray = backend.get();
            return backend;
        };
        o.notifier = [this](AppState &) {
            auto made = std::make_unique<RecordingNotifier>();
            notifier = made.get();
            return made;
        };
        o.promote = [this] {
            ++promotions;
            return promoteAnswer;
        };
        // Empty, so variables set on the test machine do not come in through this option.
        o.environment = QProcessEnvironment();
        o.timings = ProgramTimings().scaled(0);
        return o;
    }

    MainStart &run(MainStartOptions o)
    {
        // Moves the store out of the rig, so a second run() has none to pass on.
        start = std::make_unique<MainStart>(std::move(rig.ownDb), std::move(o));
        return *start;
    }
    MainStart &run(QStringList arguments = {}) { return run(options(std::move(arguments))); }

    MainWindow &window() { return start->program().window(); }
    AppState &state() { return start->program().state(); }

    ~ProgramRig()
    {
        // Detaches the fake while the started program still exists; Qt's quit-on-close default
        // returns only after the program is destroyed, ready for the next test.
        rig.fake.detach();
        start.reset();
        QApplication::setQuitOnLastWindowClosed(true);
    }
};
