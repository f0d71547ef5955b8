/*
 * Runs the real settings dialog over a window and finds and clicks its controls by object name.
 * show() starts the state if needed, ends any earlier dialog and keeps the new one's coroutine in
 * open; close() ends the top overlay and then waits for that coroutine. The destructor closes too,
 * so no dialog outlives the state and services it uses.
 */
#pragma once
// The settings dialog over a themed window, on the state rig's real store and the recording
// window services; screenshots go to <build>/screenshots/settings/.
#include "state/state_rig.h"
#include "support/recording_window_services.h"
#include "ui/screen_timings.h"
#include "ui/settings/settings_dialog.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "ui/widgets/keyboard_focus.h"
#include "ui/widgets/window_overlay.h"
#include "support/test_paths.h"

#include <QAbstractButton>
#include <QDir>
#include <QTest>

struct SettingsRig {
    StateRig rig;
    RecordingWindowServices services;
    QWidget window;
    std::optional<QCoro::Task<>> open;
    Brightness brightness = Brightness::light;

    explicit SettingsRig(Brightness shade = Brightness::light, QSize size = {1280, 860}) : brightness(shade)
    {
        ScreenTimings::setCurrent(ScreenTimings().scaled(0));
        services.questionsIn = &window; // the sections' questions as the window asks them
        applyTheme(&window, buildTheme(shade));
        installKeyboardFocus(&window);
        window.resize(size);
    }
    ~SettingsRig() { close(); }

    // Starts the state (when not yet started) and opens the dialog at tab.
    SettingsDialog *show(int tab, UpdateController *updates = nullptr)
    {
        // A test that must store data first starts the state itself; it is not started twice.
        if (!rig.state)
            rig.start();
        if (!window.isVisible()) {
            window.show();
            // QVERIFY returns without a value, which show() cannot do; in the lambda it records
            // the failure and show() goes on.
            [&] { QVERIFY(QTest::qWaitForWindowExposed(&window)); }();
        }
        close();
        open = showSettingsDialog(&window, *rig.state, services, tab, SettingsWindowParts{updates});
        deliverQueued();
        return dialog();
    }
    void close()
    {
        if (WindowOverlay *overlay = WindowOverlay::topOf(&window))
            overlay->done(0);
        if (open)
            wait(std::move(*open));
        // A moved-from task still fills the optional; once emptied, a second close() has nothing
        // to wait for.
        open.reset();
    }
    SettingsDialog *dialog() const { return window.findChild<SettingsDialog *>(); }
    // Also true before the first show().
    bool closed() const { return !open || open->isReady(); }

    template <typename T = QWidget>
    T *find(const QString &name) const
    {
        SettingsDialog *d = dialog();
        // No dialog gives null too, which click() reports as a failure with the name.
        return d ? d->findChild<T *>(name) : nullptr;
    }
    void click(const QString &name)
    {
        auto *b = find<QAbstractButton>(name);
        QVERIFY2(b, qPrintable(name));
        QVERIFY2(b->isEnabled(), qPrintable(name));
        b->click();
        deliverQueued();
    }
    void shoot(const QString &name)
    {
        deliverQueued();
        const QString dir = testpaths::screenshotDir(TOLVI_SCREENSHOT_AREA);
        QDir().mkpath(dir);
        const QString suffix = brightness == Brightness::dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        QVERIFY(window.grab().save(dir + QStringLiteral("/") + name + suffix + QStringLiteral(".png")));
    }
};
