#include "ui/theme/theme_sheet.h"

// The composer: its view, undo bar, error bar, attachment cards and drop area, the body and its
// formatting toolbar.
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
    w.rule(QStringLiteral("QWidget#compose-view"), QStringLiteral("background: %1;").arg(css(c.surface)));
    w.rule(QStringLiteral("QFrame#compose-undo-bar"), QStringLiteral("background: %1; color: %2;").arg(css(c.secondaryContainer), css(c.onSecondaryContainer)));
    w.rule(QStringLiteral("QFrame#compose-undo-bar QLabel"), QStringLiteral("color: %1; font-weight: 600;").arg(css(c.onSecondaryContainer)));
    w.rule(QStringLiteral("QProgressBar#compose-undo-progress"), QStringLiteral("background: transparent; border: none; border-radius: 0;"));
    w.rule(QStringLiteral("QProgressBar#compose-undo-progress::chunk"), QStringLiteral("background: %1; border-radius: 0;").arg(css(c.primary)));
    w.rule(QStringLiteral("QLabel#compose-error"),
           QStringLiteral("background: %1; color: %2; padding: 8px 20px;").arg(css(c.errorContainer), css(c.onErrorContainer)));
    w.rule(QStringLiteral("QFrame#compose-attachment"),
           QStringLiteral("background: %1; border: 1px solid %2; border-radius: %3px;")
               .arg(css(c.surfaceContainerLow), css(c.outlineVariant))
               .arg(w.m.chipRadius));
    w.rule(QStringLiteral("QFrame#compose-attachment QLabel"), QStringLiteral("background: transparent; border: none;"));
    w.rule(QStringLiteral("QLabel#compose-loading-files"),
           QStringLiteral("border: 1px dashed %1; border-radius: %2px; padding: 10px 12px;").arg(css(c.outlineVariant)).arg(w.m.chipRadius));
    w.rule(QStringLiteral("QLabel#compose-drop"),
           QStringLiteral("background: %1; color: %2; border: 2px dashed %2; border-radius: %3px;")
               .arg(css(c.primaryContainer, 0.92), css(c.primary))
               .arg(w.m.cardRadius));
    w.rule(QStringLiteral("QWidget#compose-footer"), QStringLiteral("border-top: 1px solid %1;").arg(css(c.outlineVariant)));
}
