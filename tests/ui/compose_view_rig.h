#pragma once
// A composer over a real state (tests/state/state_rig.h): its view model, and its screen in a
// themed window for screenshots.
#include "compose_rig.h"
#include "state/state_rig.h"
#include "support/recording_window_services.h"

#include "ui/compose/compose_view.h"
#include "ui/compose/compose_view_model.h"
#include "ui/screen_timings.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"

#include "ui/compose/rich_text_controller.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

struct ComposerHost {
    RecordingWindowServices ownServices; // what the composer asks, unless services are given
    QWidget window;
    ComposeViewModel *model = nullptr;
    ComposeView *view = nullptr;

    ComposerHost(AppState &state, ComposeOpening opening, WindowServices *services = nullptr,
                 Brightness brightness = Brightness::light, QSize size = QSize(900, 720))
    {
        ScreenTimings::setCurrent(ScreenTimings().scaled(0));
        applyTheme(&window, buildTheme(brightness));
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        model = new ComposeViewModel(state, services ? *services : ownServices, std::move(opening), &window);
        view = new ComposeView(model, &window);
        layout->addWidget(view);
        window.resize(size);
    }

    bool show() { return showComposeWindow(window); }
    // The picture after the layouts settled: a row shown or hidden re-lays its block first and
    // the form after it, one posted request each.
    void screenshot(const QString &name)
    {
        for (int pass = 0; pass < 4; ++pass)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        saveComposeScreenshot(window, name);
    }
};

// Types text into the body at its end.
inline void typeBody(ComposeViewModel *model, const QString &text)
{
    QTextCursor cursor(model->controller()->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
}
