#pragma once
// The main window's shell in a themed window over a state on a real store file and the
// scriptable backend, offscreen, for the screen tests of the working screen.
#include "state/state_rig.h"
#include "support/recording_window_services.h"
#include "ui/mail_view/mail_html_engine.h"
#include "ui/screen_timings.h"
#include "ui/shell/home_shell.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"

#include <QApplication>
#include <QLocale>
#include <QTest>
#include <QVBoxLayout>

struct ShellRig {
    StateRig rig;
    MailHtmlEngine engine; // outlives the window's readers
    QWidget window;
    RecordingWindowServices services;
    HomeShell *shell = nullptr;

    ShellRig() { QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey)); }

    void start(QSize size = {1480, 900}, Brightness brightness = Brightness::light)
    {
        ScreenTimings::setCurrent(ScreenTimings().scaled(0)); // no screen delay to wait out
        rig.start();
        applyTheme(&window, buildTheme(brightness));
        window.resize(size);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        shell = new HomeShell(*rig.state, services, engine, &window);
        layout->addWidget(shell);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        deliverQueued();
    }

    // A key pressed where the focus is (the working screen when nothing has it).
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : shell->working();
        QTest::keyClick(target, Qt::Key(key), modifiers);
        deliverQueued();
    }
};
