#pragma once
#include "core/export.h"
#include "ui/theme/theme.h"

#include <QPalette>
#include <QProxyStyle>
#include <QString>

class QWidget;

// How a theme reaches the widgets: a palette and one style sheet generated from it, on the
// Fusion style, so that every platform draws the same controls.

TOLVI_EXPORT QPalette themePalette(const Theme &theme);
TOLVI_EXPORT QString themeStyleSheet(const Theme &theme);
// A colour as style sheets write it, at an opacity of 0..1.
TOLVI_EXPORT QString cssColor(const QColor &color, double opacity = 1.0);

// Fusion with the theme's timings (tooltips after 500 ms).
class TOLVI_EXPORT ThemeStyle : public QProxyStyle {
    Q_OBJECT
public:
    ThemeStyle();
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
};

// Themes a top-level window and everything in it (its dialogs and overlays included): the
// application's style becomes ThemeStyle once and takes the theme's palette (every window
// follows the same system preference), the window takes the text font and the style sheet and
// remembers its brightness for themeOf. Called again with the other theme when the system
// switches.
TOLVI_EXPORT void applyTheme(QWidget *window, const Theme &theme);
