#pragma once
// The reading pane in a themed window over the reader's test data, with the window's own opener
// over a recording one, for the screen tests of the reading pane.
#include "support/recording_window_services.h"
#include "state/latest_read.h"
#include "support/wait.h"
#include "ui/commands/window_commands.h"
#include "ui/mail_view/mail_html_engine.h"
#include "ui/reader/mail_reader.h"
#include "ui/reader/reader_pane.h"
#include "ui/reader_rig.h"
#include "ui/screen_timings.h"
#include "ui/theme/theme.h"
#include "ui/web/mail_web_view.h"
#include "ui/theme/theme_style.h"
#include "ui/window_opener.h"
#include "support/test_paths.h"

#include <QDir>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

// The window's services with the window's own opener over a recording one: links and files are
// recorded, the questions (as before a risky file) are asked in the window.
class WindowedServices : public RecordingWindowServices {
public:
    explicit WindowedServices(QWidget *window) : windowOpener(window, &recordingOpener) { questionsIn = window; }
    Opener &opener() override { return windowOpener; }
    WindowOpener windowOpener;
};

// The pane in a themed window over the reader's test data.
struct PaneRig {
    ReaderData d;
    MailHtmlEngine engine; // outlives the window's readers
    QWidget window;
    WindowedServices services{&window};
    ReaderPane *pane = nullptr;
    WindowCommands *commands = nullptr;

    void start(int width = 1000, Brightness brightness = Brightness::light)
    {
        ScreenTimings::setCurrent(ScreenTimings().scaled(0)); // no screen delay to wait out
        d.rig.start();
        applyTheme(&window, buildTheme(brightness));
        window.resize(width, 760);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // The commands' keys act inside the screen, as on the working screen; overlays lie
        // outside it, over the window.
        auto *screen = new QWidget(&window);
        layout->addWidget(screen);
        auto *column = new QVBoxLayout(screen);
        column->setContentsMargins(0, 0, 0, 0);
        commands = new WindowCommands(*d.rig.state, services, screen);
        pane = new ReaderPane(*d.rig.state, services, *commands, engine, screen);
        column->addWidget(pane);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    // Opens the mail and waits for its conversation from the store's reader.
    void open(qint64 id)
    {
        wait(d.rig.state->actions().open(d.rig.mail(id)));
        QTRY_VERIFY(reader() && !reader()->conversationRead().waiting());
    }
    MailReader *reader() const { return pane->reader(); }
    template <typename T>
    // In the open reader first: a reader that gave way lingers until its deferred deletion.
    T *find(const QString &name) const
    {
        T *found = reader() ? reader()->findChild<T *>(name) : nullptr;
        return found ? found : window.findChild<T *>(name);
    }
    QStringList visibleLabels() const
    {
        QStringList out;
        for (QLabel *label : reader()->findChildren<QLabel *>())
            if (label->isVisible())
                out << label->text();
        return out;
    }
    void shot(const QString &name)
    {
        QDir().mkpath(testpaths::screenshotDir(TOLVI_SCREENSHOT_AREA));
        // The layouts asked for are done, and a new width fits the body again once its pause
        // (none in tests) is over.
        deliverQueued();
        // The web engine's first start can take seconds on a loaded machine.
        QTRY_VERIFY_WITH_TIMEOUT(!reader() || reader()->htmlView()->isSettled(), 30'000);
        deliverQueued();
        QVERIFY(window.grab().save(testpaths::screenshotDir(TOLVI_SCREENSHOT_AREA) + QLatin1Char('/') + name + QStringLiteral(".png")));
    }
};
