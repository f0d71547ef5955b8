#include "ui/theme/theme_sheet.h"

// The composer's body and its formatting toolbar.
void writeComposeRules(SheetWriter &w)
{
    const ThemeColors &c = w.c;
    w.rule(QStringLiteral("QWidget#compose-toolbar QToolButton"),
           QStringLiteral("min-width: 34px; min-height: 34px; padding: 0; border-radius: 6px; color: %1;").arg(css(c.onSurfaceVariant)));
    w.rule(QStringLiteral("QWidget#compose-toolbar QToolButton#rich-heading"), QStringLiteral("padding: 0 4px 0 10px;"));
    w.rule(QStringLiteral("QWidget#compose-toolbar QToolButton:checked"),
           QStringLiteral("background: %1; color: %2;").arg(css(c.secondaryContainer), css(c.onSecondaryContainer)));
    w.rule(QStringLiteral("QWidget#compose-toolbar QToolButton[set=\"true\"]"), QStringLiteral("background: %1;").arg(css(c.primary, 0.10)));
    w.rule(QStringLiteral("QWidget#compose-toolbar QToolButton:disabled"), QStringLiteral("background: transparent;"));
    // The divider between groups: a hairline in the middle of its box.
    w.rule(QStringLiteral("QFrame[role=\"vdivider\"]"),
           QStringLiteral("border: none; border-left: 4px solid transparent; border-right: 4px solid transparent; "
                          "background: %1; background-clip: content;")
               .arg(css(c.outlineVariant)));
}
