#pragma once
// The rich-text body's test host: the toolbar above the body in a scroll view, in a themed
// window; and a short written form of inserts for the tables.

#include "ui/compose/delta.h"
#include "ui/compose/rich_body.h"
#include "ui/compose/rich_text_controller.h"
#include "ui/compose/rich_toolbar.h"
#include "ui/screen_timings.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "support/test_paths.h"

#include <QDir>
#include <QScrollArea>
#include <QStringList>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

// Inserts as one line: each text with "¶" for "\n", followed by its attributes in brackets
// ("a¶[list=bullet]b¶[list=bullet]"); true values by their key alone.
inline QString deltaText(const Delta &ops)
{
    QString out;
    for (const DeltaOp &op : ops) {
        out += QString(op.insert).replace(QLatin1Char('\n'), QStringLiteral("¶"));
        if (op.attributes.isEmpty())
            continue;
        QStringList parts;
        for (auto it = op.attributes.cbegin(); it != op.attributes.cend(); ++it)
            parts << (it.value().typeId() == QMetaType::Bool ? it.key() : it.key() + QLatin1Char('=') + it.value().toString());
        out += QLatin1Char('[') + parts.join(QLatin1Char(';')) + QLatin1Char(']');
    }
    return out;
}

// Attributes written inline in a table.
inline DeltaAttributes attrs(std::initializer_list<std::pair<QString, QVariant>> list)
{
    DeltaAttributes a;
    for (const auto &[k, v] : list)
        a.insert(k, v);
    return a;
}

// Shows a test window and waits until it is on screen.
inline bool showComposeWindow(QWidget &window)
{
    window.show();
    return QTest::qWaitForWindowExposed(&window);
}

// Saves the window as <build>/screenshots/compose/<name>.png.
inline void saveComposeScreenshot(QWidget &window, const QString &name)
{
    QDir().mkpath(testpaths::screenshotDir(TOLVI_SCREENSHOT_AREA));
    QVERIFY(window.grab().save(testpaths::screenshotDir(TOLVI_SCREENSHOT_AREA) + QLatin1Char('/') + name + QStringLiteral(".png")));
}

struct ComposeRig {
    QWidget window;
    RichTextController *controller = nullptr;
    RichToolbar *toolbar = nullptr;
    RichBody *body = nullptr;

    explicit ComposeRig(Brightness brightness = Brightness::light, QSize size = QSize(760, 460))
    {
        ScreenTimings::setCurrent(ScreenTimings().scaled(0));
        applyTheme(&window, buildTheme(brightness));
        controller = newRichPasteController(&window);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        toolbar = new RichToolbar(controller, &window);
        toolbar->setContentsMargins(8, 4, 8, 4);
        layout->addWidget(toolbar);
        auto *scroll = new QScrollArea(&window);
        scroll->setObjectName(QStringLiteral("compose-scroll"));
        scroll->setProperty("flat", true);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto *page = new QWidget;
        auto *pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        body = new RichBody(controller, {200, true, QStringLiteral("İletinizi yazın")}, page);
        pageLayout->addWidget(body);
        pageLayout->addStretch(1);
        scroll->setWidget(page);
        layout->addWidget(scroll, 1);
        window.resize(size);
    }

    bool show() { return showComposeWindow(window); }
    void screenshot(const QString &name) { saveComposeScreenshot(window, name); }
};
