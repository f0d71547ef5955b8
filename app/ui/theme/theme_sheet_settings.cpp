#include "ui/theme/theme_sheet.h"

// The settings dialog: its navigation entries, the line between the panes, the badges of the
// account entries.
void writeSettingsRules(SheetWriter &w)
{
    const ThemeColors &c = w.c;
    const ThemeMetrics &m = w.m;
    w.rule(QStringLiteral("QToolButton[role=\"settings-nav\"]"),
           QStringLiteral("color: %1; padding: 7px 10px; border-radius: %2px; font-size: %3px; text-align: left;")
               .arg(css(c.onSurface))
               .arg(m.controlRadius)
               .arg(m.type.bodyMedium));
    w.rule(QStringLiteral("QToolButton[role=\"settings-nav\"]:checked"),
           QStringLiteral("background: %1; color: %2; font-weight: 600;").arg(css(c.secondaryContainer), css(c.onSecondaryContainer)));
    w.rule(QStringLiteral("QFrame[role=\"settings-split\"]"), QStringLiteral("background: %1; border: none;").arg(css(c.outlineVariant, 0.6)));
    // Fusion's empty box and circle hardly show on a dark surface: an outline of its own (a ticked box keeps
    // Fusion's drawing, which does show); the chosen circle is filled in the accent.
    w.rule(QStringLiteral("QFrame#settings-dialog QCheckBox::indicator:unchecked"),
           QStringLiteral("width: 9px; height: 9px; border: 2px solid %1; border-radius: 3px; background: transparent;").arg(css(c.outline)));
    w.rule(QStringLiteral("QFrame#settings-dialog QRadioButton::indicator:unchecked"),
           QStringLiteral("width: 9px; height: 9px; border: 2px solid %1; border-radius: 6px; background: transparent;").arg(css(c.outline)));
    w.rule(QStringLiteral("QFrame#settings-dialog QRadioButton::indicator:checked"),
           QStringLiteral("width: 9px; height: 9px; border: 2px solid %1; border-radius: 6px; "
                          "background: qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5, stop: 0 %1, stop: 0.55 %1, "
                          "stop: 0.65 transparent);")
               .arg(css(c.primary)));
    w.rule(QStringLiteral("QFrame#settings-dialog QCheckBox::indicator:unchecked:disabled"),
           QStringLiteral("border-color: %1;").arg(css(c.onSurface, 0.38)));
    w.rule(QStringLiteral("QFrame#settings-dialog QToolButton::menu-indicator"), QStringLiteral("image: none; width: 0;"));
    w.rule(QStringLiteral("QLabel[role=\"settings-badge\"]"),
           QStringLiteral("color: %1; border: 1px solid %1; border-radius: %2px; padding: 0 6px; font-size: %3px; font-weight: 600;")
               .arg(css(c.outline))
               .arg(m.chipRadius)
               .arg(m.type.labelSmall));
    w.rule(QStringLiteral("QLabel[role=\"settings-badge\"][accent=\"true\"]"), QStringLiteral("color: %1; border-color: %1;").arg(css(c.primary)));
}
