#pragma once
#include "core/export.h"
#include "ui/theme/theme.h"

#include <QPalette>
#include <QProxyStyle>
#include <QString>
#include <QVariant>
#include <functional>

class QWidget;

// How a theme reaches the widgets: a palette and one style sheet generated from it, on the
// Fusion style, so that every platform draws the same controls.

TOLVI_EXPORT QPalette themePalette(const Theme &theme);
TOLVI_EXPORT QString themeStyleSheet(const Theme &theme);

// Fusion with the theme's timings (tooltips after 500 ms).
class TOLVI_EXPORT ThemeStyle : public QProxyStyle {
    Q_OBJECT
public:
    ThemeStyle();
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
};

// Themes a top-level window and everything in it (its dialogs and overlays included): the
// window remembers its brightness for themeOf; the application's style becomes ThemeStyle once
// and takes the theme's palette, font and style sheet (every window follows the same system
// preference). Called again with the other theme when the system switches: every widget is
// polished again, and the window's theme followers (followTheme) redraw their pictures.
TOLVI_EXPORT void applyTheme(QWidget *window, const Theme &theme);

// Sets a dynamic property the style sheet keys on (error, muted, …) and polishes the widget
// again when it changed: the sheet's rules are matched when a widget is polished.
TOLVI_EXPORT void setStyleProperty(QWidget *widget, const char *name, const QVariant &value);

// Calls apply with the widget's theme now and again after each light or dark switch of its window
// (applyTheme) and each change of its palette, for what the style sheet cannot state: pictures
// drawn in a theme colour. The one way a screen's icons follow the theme.
TOLVI_EXPORT void followTheme(QWidget *widget, std::function<void(const Theme &)> apply);
