/*
 * Writes the style rules for alert windows and cards into the shared sheet text. Colours, card
 * radius and font sizes come from the writer's theme, so the sheet has to be generated again for
 * another brightness. Widgets are matched by objectName or by the role property, and those strings
 * must equal what the widgets set.
 */
#include "ui/theme/theme_sheet.h"

// The alerts: the desktop alert window with its cards and footer, and the in-app cards.
void writeAlertRules(SheetWriter &w)
{
    const ThemeColors &c = w.c;
    const ThemeMetrics &m = w.m;
    const bool dark = w.theme.dark();
    // Cards take a different surface role in each brightness, to stand apart from the
    // surfaceContainer behind them.
    const QColor raised = dark ? c.surfaceContainerHigh : c.surfaceContainerLowest;

    w.rule(QStringLiteral("QWidget#notify-window"), QStringLiteral("background: %1;").arg(css(c.surfaceContainer)));
    // The two colours fill %1 and %2 in one call; the radius is a number and takes the remaining
    // %3 in its own call.
    w.rule(QStringLiteral("QFrame[role=\"alert-card\"]"),
           QStringLiteral("background: %1; border: 1px solid %2; border-radius: %3px;")
               .arg(css(raised), css(c.outlineVariant))
               .arg(m.cardRadius));
    // Keeps the border one pixel wide and changes just its colour, so hovering does not shift the
    // card's content.
    w.rule(QStringLiteral("QFrame[role=\"alert-card\"]:hover"),
           QStringLiteral("border: 1px solid %1;").arg(css(c.outline)));
    // An objectName outranks a property in a selector, so on a card matched by both rules the
    // focus border wins over the hover one.
    w.rule(QStringLiteral("QFrame#inapp-notification:focus"), QStringLiteral("border: 2px solid %1;").arg(css(c.primary)));
    w.rule(QStringLiteral("ElidedLabel#alert-title"),
           QStringLiteral("color: %1; font-weight: 600; font-size: %2px;").arg(css(c.onSurface)).arg(m.type.bodyMedium));
    w.rule(QStringLiteral("ElidedLabel#alert-subject"),
           QStringLiteral("color: %1; font-size: %2px;").arg(css(c.onSurface)).arg(m.type.bodySmall));
    w.rule(QStringLiteral("ElidedLabel#alert-preview, ElidedLabel#alert-time, ElidedLabel#alert-account"),
           QStringLiteral("color: %1; font-size: %2px;").arg(css(c.onSurfaceVariant)).arg(m.type.labelMedium));
    w.rule(QStringLiteral("QPushButton#alert-read"),
           QStringLiteral("color: %1; background: transparent; border: none; padding: 0 4px; min-height: 0; font-weight: 600; font-size: %2px;")
               .arg(css(c.primary))
               .arg(m.type.labelMedium));
    // Adds the underline only; colour and font still come from the rule above.
    w.rule(QStringLiteral("QPushButton#alert-read:hover"), QStringLiteral("text-decoration: underline;"));
    w.rule(QStringLiteral("QToolButton#alert-close"), QStringLiteral("border: none; border-radius: 12px; padding: 2px;"));
    // The text colour at 8 percent opacity darkens a light card and lightens a dark one.
    w.rule(QStringLiteral("QToolButton#alert-close:hover"), QStringLiteral("background: %1;").arg(css(c.onSurface, 0.08)));
    w.rule(QStringLiteral("QLabel#notify-more"),
           QStringLiteral("color: %1; font-size: %2px;").arg(css(c.onSurfaceVariant)).arg(m.type.labelMedium));
    w.rule(QStringLiteral("QPushButton#notify-close-all"),
           QStringLiteral("color: %1; background: transparent; border: none; min-height: 0; padding: 0 6px; font-weight: 600; font-size: %2px;")
               .arg(css(c.primary))
               .arg(m.type.labelMedium));
}
