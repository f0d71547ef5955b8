/*
 * Builds the light and dark themes and answers which one applies to a widget. makeTheme copies the
 * generated scheme into the colour roles and then sets the product's surfaces, buildTheme keeps
 * one finished object per brightness, and themeOf picks between them by a property on the widget
 * or its parents. The remaining functions do the colour arithmetic, fonts and row heights that
 * painting code needs.
 */
#include "ui/theme/theme.h"

#include "ui/theme/theme_scheme_generated.h"

#include <QFontMetrics>
#include <QPalette>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {

using generated::SchemeRole;

QColor role(const std::array<QRgb, generated::kSchemeRoleCount> &scheme, SchemeRole r)
{
    // The role's enum value is the array index, so the order of SchemeRole must match the order of
    // the generated colours.
    return QColor::fromRgba(scheme[static_cast<int>(r)]);
}

Theme makeTheme(Brightness brightness)
{
    const bool dark = brightness == Brightness::dark;
    const auto &s = dark ? generated::kDarkScheme : generated::kLightScheme;
    Theme theme;
    theme.brightness = brightness;
    ThemeColors &c = theme.colors;
    c.primary = role(s, SchemeRole::primary);
    c.onPrimary = role(s, SchemeRole::onPrimary);
    c.primaryContainer = role(s, SchemeRole::primaryContainer);
    c.onPrimaryContainer = role(s, SchemeRole::onPrimaryContainer);
    c.secondary = role(s, SchemeRole::secondary);
    c.onSecondary = role(s, SchemeRole::onSecondary);
    c.secondaryContainer = role(s, SchemeRole::secondaryContainer);
    c.onSecondaryContainer = role(s, SchemeRole::onSecondaryContainer);
    c.tertiary = role(s, SchemeRole::tertiary);
    c.onTertiary = role(s, SchemeRole::onTertiary);
    c.tertiaryContainer = role(s, SchemeRole::tertiaryContainer);
    c.onTertiaryContainer = role(s, SchemeRole::onTertiaryContainer);
    c.error = role(s, SchemeRole::error);
    c.onError = role(s, SchemeRole::onError);
    c.errorContainer = role(s, SchemeRole::errorContainer);
    c.onErrorContainer = role(s, SchemeRole::onErrorContainer);
    c.onSurface = role(s, SchemeRole::onSurface);
    c.surfaceVariant = role(s, SchemeRole::surfaceVariant);
    c.onSurfaceVariant = role(s, SchemeRole::onSurfaceVariant);
    c.surfaceContainerHighest = role(s, SchemeRole::surfaceContainerHighest);
    c.outline = role(s, SchemeRole::outline);
    c.inverseSurface = role(s, SchemeRole::inverseSurface);
    c.inverseOnSurface = role(s, SchemeRole::inverseOnSurface);
    c.inversePrimary = role(s, SchemeRole::inversePrimary);
    c.shadow = role(s, SchemeRole::shadow);
    c.scrim = role(s, SchemeRole::scrim);
    // The product's surfaces replace the generated ones.
    c.surface = QColor::fromRgba(dark ? 0xFF14171C : 0xFFFFFFFF);
    c.surfaceContainerLowest = QColor::fromRgba(dark ? 0xFF101318 : 0xFFFFFFFF);
    c.surfaceContainerLow = QColor::fromRgba(dark ? 0xFF1A1E24 : 0xFFF6F7F9);
    c.surfaceContainer = QColor::fromRgba(dark ? 0xFF1F242B : 0xFFF0F2F5);
    c.surfaceContainerHigh = QColor::fromRgba(dark ? 0xFF262B33 : 0xFFE9ECF0);
    c.outlineVariant = QColor::fromRgba(dark ? 0xFF353B45 : 0xFFDCE0E6);
    c.tooltipBackground = QColor::fromRgba(dark ? 0xFFE4E7EC : 0xFF1F2430);
    c.tooltipText = QColor::fromRgba(dark ? 0xFF14171C : 0xFFFFFFFF);
    return theme;
}

} // namespace

QFont Theme::font(int px, int weight)
{
    QFont f;
    f.setFamilies(themeFontFamilies());
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

QColor Theme::alpha(QColor color, double opacity)
{
    // Multiplies with the alpha already there: a colour at 0.5 asked for at 0.5 ends at 0.25.
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

namespace {

double relativeLuminance(const QColor &c)
{
    // Turns an sRGB channel into linear light before the weighting, since luminance adds up only
    // in linear values; 0.5 becomes about 0.214.
    const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

QColor mixed(const QColor &a, const QColor &b, double t)
{
    // Blends channel by channel, a at t = 0 and b at t = 1. Alpha is not carried over, so the
    // result is opaque.
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

} // namespace

double Theme::contrast(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    // Taking the larger over the smaller makes the order of the arguments irrelevant. White and
    // black give 1.05 / 0.05 = 21, and the added 0.05 keeps the divisor above zero.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor Theme::readableInk(const QColor &accent, double tint) const
{
    constexpr double kReadable = 4.5;
    // The tint is made of the ink itself, so the background has to be mixed anew for each
    // candidate.
    const auto background = [&](const QColor &ink) { return mixed(colors.surface, ink, tint); };
    QColor ink = accent;
    // Each step mixes from the original accent, not from the previous ink, so step 3 is exactly 30
    // percent of the way to onSurface. It ends at the first ink that reaches 4.5, or at step 10
    // with onSurface itself, whatever its ratio.
    for (int step = 1; dark() && step <= 10 && contrast(ink, background(ink)) < kReadable; ++step)
        ink = mixed(accent, colors.onSurface, step / 10.0);
    return ink;
}

const Theme &buildTheme(Brightness brightness)
{
    // Both themes are built on the first call, whichever is asked for, and live until the program
    // ends, so references to them can be kept.
    static const Theme light = makeTheme(Brightness::light);
    static const Theme dark = makeTheme(Brightness::dark);
    return brightness == Brightness::dark ? dark : light;
}

const Theme &themeOf(const QWidget *context)
{
    // Starts at the widget itself, so the nearest property wins over those further up.
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        const QVariant brightness = w->property(kThemeBrightnessProperty);
        if (brightness.isValid())
            return buildTheme(Brightness(brightness.toInt()));
    }
    // Reached when no widget in the chain carries the property; a null context uses the default
    // palette.
    const QPalette palette = context ? context->palette() : QPalette();
    return buildTheme(palette.color(QPalette::Window).lightnessF() < 0.5 ? Brightness::dark : Brightness::light);
}

int heightForText(const QFont &font, int designed, int designedLine)
{
    // With designed 36 and designedLine 20, a font 24 high gives 40, while one 18 high keeps 36.
    return designed + std::max(0, QFontMetrics(font).height() - designedLine);
}

QStringList themeFontFamilies()
{
    // Open Sans (Debian's fonts-open-sans) covers every Turkish letter where Segoe UI is missing.
    return {QStringLiteral("Segoe UI"), QStringLiteral("Open Sans")};
}
