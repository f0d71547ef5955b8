#include "ui/theme/theme_sheet.h"

// The controls every screen shares. Text takes the palette's roles (the palette is the theme's)
// wherever a rule does not need another colour.
void writeControlRules(SheetWriter &w)
{
    const ThemeColors &c = w.c;
    const ThemeMetrics &m = w.m;
    w.rule(QStringLiteral("QToolTip"),
           QStringLiteral("background: %1; color: %2; border: none; border-radius: %3px; padding: 4px 8px; font-size: %4px;")
               .arg(css(c.tooltipBackground), css(c.tooltipText))
               .arg(m.chipRadius)
               .arg(m.type.labelMedium));
    // Text fields: filled, a hairline when idle, the primary colour when focused, the error
    // colour when the field carries property error=true. Padding shrinks by the thicker border.
    w.rule(QStringLiteral("QLineEdit, QPlainTextEdit, QTextEdit"),
           QStringLiteral("background: %1; border: 1px solid %2; border-radius: %3px; padding: %4px %5px; "
                          "selection-background-color: %6; selection-color: %7;")
               .arg(css(c.surfaceContainerLow), css(c.outlineVariant))
               .arg(m.controlRadius)
               .arg(m.fieldPaddingV - 1)
               .arg(m.fieldPaddingH - 1)
               .arg(css(c.primaryContainer), css(c.onPrimaryContainer)));
    w.rule(QStringLiteral("QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus"),
           QStringLiteral("border: 2px solid %1; padding: %2px %3px;").arg(css(c.primary)).arg(m.fieldPaddingV - 2).arg(m.fieldPaddingH - 2));
    w.rule(QStringLiteral("QLineEdit[error=\"true\"]"), QStringLiteral("border-color: %1;").arg(css(c.error)));
    w.rule(QStringLiteral("QLineEdit[error=\"true\"]:focus"), QStringLiteral("border: 2px solid %1;").arg(css(c.error)));
    // Views that lie on a surface painted by their pane (flat=true): no fill, frame or padding.
    w.rule(QStringLiteral("QAbstractScrollArea[flat=\"true\"], QAbstractScrollArea[flat=\"true\"]:focus"),
           QStringLiteral("background: transparent; border: none; padding: 0; margin: 0;"));
    // Buttons: filled by default; variant=outlined or variant=text for the quieter kinds.
    w.rule(QStringLiteral("QPushButton"),
           QStringLiteral("background: %1; color: %2; border: none; border-radius: %3px; min-height: %4px; padding: 0 16px; font-weight: 600;")
               .arg(css(c.primary), css(c.onPrimary))
               .arg(m.controlRadius)
               .arg(m.buttonMinHeight));
    w.rule(QStringLiteral("QPushButton:hover"), QStringLiteral("background: %1;").arg(css(c.primary.lighter(c.primary.lightnessF() < 0.5 ? 115 : 95))));
    w.rule(QStringLiteral("QPushButton[variant=\"outlined\"]"),
           QStringLiteral("background: transparent; color: %1; border: 1px solid %2;").arg(css(c.primary), css(c.outlineVariant)));
    w.rule(QStringLiteral("QPushButton[variant=\"text\"]"), QStringLiteral("background: transparent; color: %1;").arg(css(c.primary)));
    w.rule(QStringLiteral("QPushButton[variant=\"outlined\"]:hover, QPushButton[variant=\"text\"]:hover"),
           QStringLiteral("background: %1;").arg(css(c.primary, 0.08)));
    w.rule(QStringLiteral("QPushButton:disabled"),
           QStringLiteral("background: %1; color: %2;").arg(css(c.onSurface, 0.12), css(c.onSurface, 0.38)));
    // Icon buttons: no minimum height.
    w.rule(QStringLiteral("QToolButton"),
           QStringLiteral("background: transparent; border: none; border-radius: %1px; padding: 4px; color: %2;")
               .arg(m.controlRadius)
               .arg(css(c.onSurfaceVariant)));
    w.rule(QStringLiteral("QToolButton:hover"), QStringLiteral("background: %1;").arg(css(c.onSurface, 0.08)));
    w.rule(QStringLiteral("QToolButton:pressed"), QStringLiteral("background: %1;").arg(css(c.onSurface, 0.12)));
    // Link-like tool buttons with a label (variant=link): the primary colour, semi-bold.
    w.rule(QStringLiteral("QToolButton[variant=\"link\"]"), QStringLiteral("color: %1; font-weight: 600; padding: 4px 8px;").arg(css(c.primary)));
    // Radio marks: a ring in the outline colour, the chosen one a ring and dot in the primary
    // colour (the style's own mark all but vanishes on the dark surface).
    w.rule(QStringLiteral("QRadioButton::indicator"),
           QStringLiteral("width: 14px; height: 14px; border-radius: 9px; border: 2px solid %1; background: transparent;").arg(css(c.outline)));
    w.rule(QStringLiteral("QRadioButton::indicator:checked"),
           QStringLiteral("border-color: %1; background: qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5, "
                          "stop: 0 %1, stop: 0.5 %1, stop: 0.56 transparent, stop: 1 transparent);")
               .arg(css(c.primary)));
    w.rule(QStringLiteral("QRadioButton::indicator:disabled"), QStringLiteral("border-color: %1;").arg(css(c.onSurface, 0.38)));
    // Labels: secondary text (muted=true), an error (error=true); the rest is the palette's.
    w.rule(QStringLiteral("QLabel[muted=\"true\"]"), QStringLiteral("color: %1;").arg(css(c.onSurfaceVariant)));
    w.rule(QStringLiteral("QLabel[error=\"true\"]"), QStringLiteral("color: %1;").arg(css(c.error)));
    // The keyboard focus mark: a ring in the primary colour around the focused control, its
    // corners following the controls' rounding (text fields show the focus in their frame).
    w.rule(QStringLiteral("QFocusFrame#focus-ring"),
           QStringLiteral("border: %1px solid %2; border-radius: %3px; background: transparent;")
               .arg(m.focusRingWidth)
               .arg(css(c.primary))
               .arg(m.controlRadius + m.focusRingOffset + m.focusRingWidth));
    // Scroll bars: a thin rounded thumb, no arrows.
    w.rule(QStringLiteral("QScrollBar:vertical"), QStringLiteral("background: transparent; width: %1px; margin: 0;").arg(m.scrollBarWidth));
    w.rule(QStringLiteral("QScrollBar:horizontal"), QStringLiteral("background: transparent; height: %1px; margin: 0;").arg(m.scrollBarWidth));
    w.rule(QStringLiteral("QScrollBar::handle"),
           QStringLiteral("background: %1; border-radius: %2px; min-height: 32px; min-width: 32px;")
               .arg(css(c.onSurfaceVariant, 0.35))
               .arg(m.scrollBarWidth / 2));
    w.rule(QStringLiteral("QScrollBar::add-line, QScrollBar::sub-line"), QStringLiteral("width: 0; height: 0; border: none; background: none;"));
    w.rule(QStringLiteral("QScrollBar::add-page, QScrollBar::sub-page"), QStringLiteral("background: none;"));
    // Menus and pop-ups.
    w.rule(QStringLiteral("QMenu"),
           QStringLiteral("background: %1; color: %2; border: 1px solid %3; border-radius: %4px; padding: 4px;")
               .arg(css(c.surface), css(c.onSurface), css(c.outlineVariant))
               .arg(m.controlRadius));
    w.rule(QStringLiteral("QMenu::item"), QStringLiteral("padding: 6px 12px; border-radius: 6px;"));
    w.rule(QStringLiteral("QMenu::item:selected"), QStringLiteral("background: %1;").arg(css(c.onSurface, 0.08)));
    // A disabled item in the disabled text colour, and no highlight when the pointer or the
    // keys pass over it (after :selected, so it wins on an item that is both).
    w.rule(QStringLiteral("QMenu::item:disabled"), QStringLiteral("color: %1; background: transparent;").arg(css(c.onSurface, 0.38)));
    // Tabs: the indicator under the label, the divider below the bar.
    w.rule(QStringLiteral("QTabBar::tab"),
           QStringLiteral("background: transparent; color: %1; padding: 8px 12px; border: none; font-weight: 600;").arg(css(c.onSurfaceVariant)));
    w.rule(QStringLiteral("QTabBar::tab:selected"), QStringLiteral("color: %1; border-bottom: 2px solid %1;").arg(css(c.primary)));
    w.rule(QStringLiteral("QTabWidget::pane"), QStringLiteral("border: none; border-top: 1px solid %1;").arg(css(c.outlineVariant)));
    // Cards and dialogs: role property "card"/"dialog".
    w.rule(QStringLiteral("QFrame[role=\"card\"]"),
           QStringLiteral("background: %1; border: 1px solid %2; border-radius: %3px;").arg(css(c.surface), css(c.outlineVariant)).arg(m.cardRadius));
    w.rule(QStringLiteral("QFrame[role=\"dialog\"]"), QStringLiteral("background: %1; border-radius: %2px;").arg(css(c.surface)).arg(m.cardRadius));
    // Dividers: a hairline in the outline-variant colour at 60 %.
    w.rule(QStringLiteral("QFrame[role=\"divider\"]"),
           QStringLiteral("background: %1; border: none; min-height: 1px; max-height: 1px;").arg(css(c.outlineVariant, 0.6)));
}
