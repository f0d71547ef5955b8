/*
 * Writes the signature designer's part of the application style sheet. themeStyleSheet passes in
 * the writer, which carries the theme and collects the text, and each call adds one selector with
 * its declarations. The surrounding controls take theme colours, while what stands for the mail
 * uses fixed ones. Between rules of equal weight the later one wins, so moving a line can change a
 * hovered or chosen widget.
 */
#include "ui/theme/theme_sheet.h"

// The signature designer: its side panels, the template cards, the free-form switch, the
// editor's box and toolbar, and the preview. The signature itself is shown as a mail shows it:
// on white in both themes (as the mail card), its frame and texts in the mail card's greys.
void writeSignatureRules(SheetWriter &w)
{
    const ThemeColors &c = w.c;
    const QString white = QStringLiteral("#FFFFFF");
    const QString cardLine = QStringLiteral("#E5E7EB");
    w.rule(QStringLiteral("QFrame[role=\"signature-side\"]"), QStringLiteral("background: %1;").arg(css(c.surfaceContainerLow)));
    w.rule(QStringLiteral("QFrame#signature-column-divider"), QStringLiteral("background: %1; border: none;").arg(css(c.outlineVariant, 0.6)));
    w.rule(QStringLiteral("QScrollArea#signature-form, QWidget#signature-form-content"), QStringLiteral("background: %1;").arg(css(c.surface)));
    w.rule(QStringLiteral("QAbstractButton[role=\"signature-template\"]"),
           QStringLiteral("background: %1; border: 1px solid %2; border-radius: 10px;").arg(css(c.surfaceContainerLow), css(c.outlineVariant)));
    w.rule(QStringLiteral("QAbstractButton[role=\"signature-template\"]:hover"), QStringLiteral("background: %1;").arg(css(c.primary, 0.08)));
    // As heavy as the hover rule, so it must stay after it: a chosen card under the pointer then
    // keeps its own fill. The radius still comes from the base rule.
    w.rule(QStringLiteral("QAbstractButton[role=\"signature-template\"][chosen=\"true\"]"),
           QStringLiteral("background: %1; border: 2px solid %2;").arg(css(c.primaryContainer, 0.45), css(c.primary)));
    w.rule(QStringLiteral("QAbstractButton[role=\"signature-template\"]:focus"), QStringLiteral("border: 2px solid %1;").arg(css(c.primary)));
    w.rule(QStringLiteral("QFrame#signature-thumb"), QStringLiteral("background: %1; border: 1px solid %2; border-radius: 6px;").arg(white, cardLine));
    w.rule(QStringLiteral("QLabel#signature-logo-thumb, QLabel#signature-banner-thumb"),
           QStringLiteral("background: %1; border: 1px solid %2; border-radius: 6px;").arg(white, css(c.outlineVariant)));
    w.rule(QStringLiteral("QFrame#signature-preview-card"), QStringLiteral("background: %1; border: 1px solid %2; border-radius: 10px;").arg(white, cardLine));
    // Both repeat the card's 10 px radius, since a square white layer on top would cover its
    // rounded corners.
    w.rule(QStringLiteral("QScrollArea#signature-preview-scroll, QWidget#signature-preview-content"),
           QStringLiteral("background: %1; border: none; border-radius: 10px;").arg(white));
    // A fixed grey, because the white behind it does not change with the theme.
    w.rule(QStringLiteral("QLabel#signature-sample-text"), QStringLiteral("color: #374151;"));
    w.rule(QStringLiteral("QLabel#signature-preview-placeholder"), QStringLiteral("color: #9CA3AF;"));
    w.rule(QStringLiteral("QFrame#signature-mode-switch"),
           QStringLiteral("border: 1px solid %1; border-radius: 8px; background: %2;").arg(css(c.outline), css(c.surface)));
    w.rule(QStringLiteral("QToolButton[role=\"segment\"]"),
           QStringLiteral("border: none; border-radius: 6px; padding: 3px 10px; color: %1; background: transparent;").arg(css(c.onSurfaceVariant)));
    // The extra attribute outweighs the base rule. A later change of "chosen" needs
    // setStyleProperty, or the old match stays.
    w.rule(QStringLiteral("QToolButton[role=\"segment\"][chosen=\"true\"]"),
           QStringLiteral("background: %1; color: %2; font-weight: 600;").arg(css(c.secondaryContainer), css(c.onSecondaryContainer)));
    w.rule(QStringLiteral("QFrame#signature-wysiwyg-box"), QStringLiteral("background: %1; border: 1px solid %2; border-radius: 6px;").arg(white, css(c.outlineVariant)));
    w.rule(QStringLiteral("QLabel#signature-wysiwyg-error"), QStringLiteral("color: rgba(0, 0, 0, 0.54); background: %1;").arg(white));
    w.rule(QStringLiteral("QToolButton[role=\"format\"]"), QStringLiteral("border: none; border-radius: 6px; padding: 3px;"));
    w.rule(QStringLiteral("QToolButton[role=\"format\"]:hover"), QStringLiteral("background: %1;").arg(css(c.onSurface, 0.08)));
    // Kept after the hover rule of equal weight, so a checked button holds its fill under the
    // pointer.
    w.rule(QStringLiteral("QToolButton[role=\"format\"]:checked"), QStringLiteral("background: %1;").arg(css(c.primaryContainer)));
    // The id outweighs the role rules above, so even a swatch with the format role gets no padding
    // or hover fill.
    w.rule(QStringLiteral("QWidget#signature-swatches QToolButton"), QStringLiteral("border: none; background: transparent; padding: 0;"));
}
