#pragma once
#include "core/export.h"

#include <QColor>
#include <QFont>
#include <QString>

class QWidget;

enum class Brightness { light, dark };

// The colour roles the screens paint with: the Material 3 scheme of the seed colour with the
// product's own surfaces in place of the generated ones.
struct ThemeColors {
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor surface, onSurface, surfaceVariant, onSurfaceVariant;
    QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh,
        surfaceContainerHighest;
    QColor outline, outlineVariant, inverseSurface, inverseOnSurface, inversePrimary;
    QColor shadow, scrim;
    QColor tooltipBackground, tooltipText;
};

// The type scale: the pixel size of each text style, named as the design system names them.
// Screens take their font sizes only from here.
struct ThemeType {
    int headlineMedium = 26; // the welcome screen's title
    int headlineSmall = 22;  // the subject of the open mail
    int titleLarge = 18;     // titles of dialogs
    int titleMedium = 16;    // titles of panes, the palette's field, the brand
    int titleSmall = 15;     // headings of sections and panels
    int bodyLarge = 15;      // lead texts, the empty reading pane
    int bodyMedium = 14;     // body text and list rows: the application's font
    int bodySmall = 13;      // addresses, thread rows, attachment names
    int labelMedium = 12;    // secondary text, chips, tooltips, counts
    int labelSmall = 11;     // group headers, tag chips, badges, key caps
};

// Sizes in logical pixels shared by every screen.
struct ThemeMetrics {
    ThemeType type;
    int controlRadius = 8; // buttons, text fields, menus, snack bars
    int cardRadius = 12;   // cards and dialogs
    int chipRadius = 6;
    int checkRadius = 4;
    int buttonMinHeight = 36;
    int fieldPaddingH = 12;
    int fieldPaddingV = 11;
    int scrollBarWidth = 8;
    int focusRingWidth = 2;  // the keyboard focus mark around a control
    int focusRingOffset = 1; // its gap to the control
};

// One theme per brightness; built once and then only read.
struct TOLVI_EXPORT Theme {
    Brightness brightness = Brightness::light;
    ThemeColors colors;
    ThemeMetrics metrics;

    bool dark() const { return brightness == Brightness::dark; }
    // The text font: the product's family, then the packaged fallback, at pixel size px (a size
    // of the type scale).
    static QFont font(int px, int weight = 400);
    // The application's font, which every widget's font derives from: body text.
    QFont baseFont() const { return font(metrics.type.bodyMedium); }
    // A colour at an opacity of 0..1.
    static QColor alpha(QColor color, double opacity);
    // The contrast ratio of two opaque colours (1 to 21, by relative luminance).
    static double contrast(const QColor &a, const QColor &b);
    // An accent colour (made for the light surface) as text on its own tint (tint of it over
    // the surface): in the dark theme it is lightened towards the text colour until it reads
    // (a ratio of at least 4.5), as the dark theme's own accents are; the light theme keeps it.
    QColor readableInk(const QColor &accent, double tint = 0) const;
};

// The theme of that brightness (built on first use, the same object afterwards).
TOLVI_EXPORT const Theme &buildTheme(Brightness brightness);

// The dynamic property of a themed window that holds its Brightness.
inline constexpr char kThemeBrightnessProperty[] = "tolviThemeBrightness";

// The theme in force at a widget: the one its window (or the nearest themed parent) was themed
// with (applyTheme), so a dialog or overlay follows its window; else the palette's brightness.
TOLVI_EXPORT const Theme &themeOf(const QWidget *context);

// A height that holds one line of font: designed where the font's line fits in designedLine (as
// the type scale's fonts do in the rows they were designed for), taller by as much as it does
// not, so a larger font makes taller rows.
TOLVI_EXPORT int heightForText(const QFont &font, int designed, int designedLine);

// The families of the text font, most wanted first.
TOLVI_EXPORT QStringList themeFontFamilies();
