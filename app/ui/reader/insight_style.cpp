/*
 * Turns a theme into the style sheet of the insight card and the translation bar and sets it on a
 * widget when needed. applyInsightStyle compares the theme's brightness with the one its caller
 * keeps, and on a difference has insightStyleSheet build the text. The rules find their widgets
 * mostly by object name or dynamic property, so a widget gets its look from the name or property
 * it was given.
 */
#include "ui/reader/insight_style.h"

#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"

#include <QWidget>

namespace {

QString css(const QColor &color, double opacity = 1.0)
{
    return cssColor(color, opacity);
}

} // namespace

bool applyInsightStyle(QWidget *widget, std::optional<Brightness> &styled)
{
    const Theme &theme = themeOf(widget);
    // Setting a style sheet restyles the widget and all its children, so it is skipped while the
    // brightness stays the same. An empty styled differs from any brightness and forces the first
    // run.
    if (styled == theme.brightness)
        return false;
    // Stored before the sheet is set: if that leads back here through a change event, the nested
    // call stops at the check above.
    styled = theme.brightness;
    widget->setStyleSheet(insightStyleSheet(theme));
    return true;
}

QString insightStyleSheet(const Theme &theme)
{
    const ThemeColors &c = theme.colors;
    const ThemeMetrics &m = theme.metrics;
    QString s;
    // Appends one rule as a line, such as "QLabel { color: red; }". The body arrives with its
    // values filled in, so the numbering of markers starts at %1 in each rule.
    auto rule = [&s](const QString &selector, const QString &body) { s += selector + QStringLiteral(" { ") + body + QStringLiteral(" }\n"); };
    // The two colours fill %1 and %2 in one call; the radius then takes the lowest marker left,
    // %3.
    rule(QStringLiteral("QFrame#insight-card"),
         QStringLiteral("background: %1; border: 1px solid %2; border-radius: %3px;")
             .arg(css(c.surfaceContainerLow), css(c.outlineVariant))
             .arg(m.cardRadius));
    rule(QStringLiteral("QFrame[role=\"tile\"]"),
         QStringLiteral("background: %1; border: 1px solid %2; border-radius: %3px;")
             .arg(css(c.surface), css(c.outlineVariant))
             .arg(m.controlRadius + 2));
    rule(QStringLiteral("QFrame#translation-bar"),
         QStringLiteral("background: %1; border: 1px solid %2; border-radius: %3px;")
             .arg(css(c.secondaryContainer, 0.55), css(c.outlineVariant))
             .arg(m.cardRadius));
    // Outlined chips: a frame holding parts, or a tool button on its own.
    rule(QStringLiteral("QFrame[chip=\"true\"]"),
         QStringLiteral("background: transparent; border: 1px solid %1; border-radius: %2px;").arg(css(c.outlineVariant)).arg(m.controlRadius));
    rule(QStringLiteral("QToolButton[chip=\"true\"]"),
         QStringLiteral("border: 1px solid %1; border-radius: %2px; padding: 3px 4px 3px 8px; color: %3; font-size: %4px;")
             .arg(css(c.outlineVariant))
             .arg(m.controlRadius)
             .arg(css(c.onSurface))
             .arg(m.smallPx));
    // A part sits inside a chip's 1px border, so its radius is one less: 7 for a controlRadius of
    // 8.
    rule(QStringLiteral("QToolButton[part=\"true\"]"),
         QStringLiteral("border: none; border-radius: %1px; padding: 3px 4px 3px 8px; color: %2; font-size: %3px;")
             .arg(m.controlRadius - 1)
             .arg(css(c.onSurface))
             .arg(m.smallPx));
    rule(QStringLiteral("QToolButton[chip=\"true\"]:hover, QToolButton[part=\"true\"]:hover"),
         QStringLiteral("background: %1;").arg(css(c.onSurface, 0.08)));
    rule(QStringLiteral("QToolButton[chip=\"true\"]:disabled, QToolButton[part=\"true\"]:disabled"),
         QStringLiteral("color: %1;").arg(css(c.onSurface, 0.38)));
    rule(QStringLiteral("QFrame[role=\"part-divider\"]"),
         QStringLiteral("background: %1; border: none; min-width: 1px; max-width: 1px;").arg(css(c.outlineVariant)));
    // Small buttons of tiles and the bar.
    rule(QStringLiteral("QToolButton[small=\"true\"]"),
         QStringLiteral("padding: 2px 8px; color: %1; font-size: %2px;").arg(css(c.primary)).arg(m.smallPx));
    rule(QStringLiteral("QLabel[muted=\"true\"]"), QStringLiteral("color: %1; font-size: %2px;").arg(css(c.onSurfaceVariant)).arg(m.smallPx));
    rule(QStringLiteral("QLabel[heading=\"true\"]"),
         QStringLiteral("color: %1; font-size: %2px; font-weight: 600;").arg(css(c.onSurfaceVariant)).arg(m.smallPx));
    rule(QStringLiteral("QLabel[error=\"true\"]"), QStringLiteral("color: %1;").arg(css(c.error)));
    // This selector has no name or property, so it reaches every progress bar under the styled
    // widget. Equal minimum and maximum fix the height at 4px, and a radius of 2 rounds the ends
    // fully.
    rule(QStringLiteral("QProgressBar"),
         QStringLiteral("background: %1; border: none; border-radius: 2px; max-height: 4px; min-height: 4px;").arg(css(c.primary, 0.16)));
    rule(QStringLiteral("QProgressBar::chunk"), QStringLiteral("background: %1; border-radius: 2px;").arg(css(c.primary)));
    return s;
}
