#pragma once
// A themed window for a section of the settings dialog, shown and active, and its screenshots
// in <build>/screenshots/settings/.
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"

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
        QDir().mkpath(QStringLiteral(TOLVI_SCREENSHOT_DIR));
        return window.grab().save(QStringLiteral(TOLVI_SCREENSHOT_DIR) + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
};
