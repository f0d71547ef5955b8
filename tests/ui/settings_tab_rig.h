#pragma once
// A themed window for a section of the settings dialog, shown and active, and its screenshots
// in <build>/screenshots/settings/.
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "support/test_paths.h"

#include <QDir>
#include <QTest>
#include <QWidget>

struct SettingsTabWindow {
    QWidget window;

    explicit SettingsTabWindow(Brightness brightness = Brightness::light, QSize size = QSize(820, 640))
    {
        applyTheme(&window, buildTheme(brightness));
        window.resize(size);
    }

    // Shows the window with the section filling it; whether it became active.
    bool show(QWidget *section)
    {
        section->resize(window.size());
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }

    bool shot(const QString &name)
    {
        QDir().mkpath(testpaths::screenshotDir(TOLVI_SCREENSHOT_AREA));
        return window.grab().save(testpaths::screenshotDir(TOLVI_SCREENSHOT_AREA) + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
};
