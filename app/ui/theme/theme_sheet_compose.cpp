/*
 * Feeds the composer's style rules into the sheet, one selector and one block of declarations per
 * call, with the theme's colours filled in as text. Qt merges the declarations of all matching
 * rules: the more specific selector wins, and on a tie the later rule does. So a rule here can
 * state just what differs from the shared control rules, and the state rules of one widget must
 * keep their order. Rules keyed on a dynamic property follow a later change of that property once
 * the widget is polished again.
 */
#include "ui/theme/theme_sheet.h"

// The composer: its view, undo bar, error bar, attachment cards and drop area, the body and its
// formatting toolbar.
void writeComposeRules(SheetWriter &w)
{
    const ThemeColors &c = w.c;
    // The object name outranks the shared QToolButton rule, so its 4px padding drops to 0 and the
    // buttons can be 34px squares. The transparent fill and the hover tint still come from the
    // shared rules, as no background is set here.
    w.rule(QStringLiteral("QWidget#compose-toolbar QToolButton"),
           QStringLiteral("min-width: 34px; min-height: 34px; padding: 0; border-radius: 6px; color: %1;").arg(css(c.onSurfaceVariant)));
    w.rule(QStringLiteral("QWidget#compose-toolbar QToolButton#rich-heading"), QStringLiteral("padding: 0 4px 0 10px;"));
    w.rule(QStringLiteral("QWidget#compose-toolbar QToolButton:checked"),
           QStringLiteral("background: %1; color: %2;").arg(css(c.secondaryContainer), css(c.onSecondaryContainer)));
    // As specific as :checked and placed after it, so a button with both takes this 10 % fill but
    // keeps the text colour of :checked.
    w.rule(QStringLiteral("QWidget#compose-toolbar QToolButton[set=\"true\"]"), QStringLiteral("background: %1;").arg(css(c.primary, 0.10)));
    // Must stay after :checked and [set]: all three tie on specificity, and the last one clears
    // the fill of a button that is disabled in either state.
    w.rule(QStringLiteral("QWidget#compose-toolbar QToolButton:disabled"), QStringLiteral("background: transparent;"));
    // The divider between groups: a hairline in the middle of its box.
    w.rule(QStringLiteral("QFrame[role=\"vdivider\"]"),
           QStringLiteral("border: none; border-left: 4px solid transparent; border-right: 4px solid transparent; "
                          "background: %1; background-clip: content;")
               .arg(css(c.outlineVariant)));
    w.rule(QStringLiteral("QWidget#compose-drop"), QStringLiteral("background: %1;").arg(css(c.surface)));
    w.rule(QStringLiteral("QFrame#undo-bar"), QStringLiteral("background: %1; color: %2;").arg(css(c.secondaryContainer), css(c.onSecondaryContainer)));
    // Qt style sheets do not hand a colour down to child widgets by default, so the labels need it
    // set again.
    w.rule(QStringLiteral("QFrame#undo-bar QLabel"), QStringLiteral("color: %1; font-weight: 600;").arg(css(c.onSecondaryContainer)));
    w.rule(QStringLiteral("QWidget#compose-header"), QStringLiteral("border-bottom: 1px solid %1;").arg(css(c.outlineVariant)));
    // Ribbon buttons: 34 px high and rounded, the active one on the primary container, a
    // disabled one at 45 %.
    w.rule(QStringLiteral("QToolButton[ribbon=\"true\"]"),
           QStringLiteral("min-height: 34px; max-height: 34px; padding: 0 10px; border: none; border-radius: 8px; background: transparent; color: %1;")
               .arg(css(c.onSurface)));
    // The base ribbon rule ties with the shared QToolButton:hover, which would leave the hover
    // fill to the order of the sheet; attribute plus state outranks both.
    w.rule(QStringLiteral("QToolButton[ribbon=\"true\"]:hover"), QStringLiteral("background: %1;").arg(css(c.onSurface, 0.08)));
    w.rule(QStringLiteral("QToolButton[ribbon=\"true\"]:checked"), QStringLiteral("background: %1; color: %2;").arg(css(c.primaryContainer), css(c.onPrimaryContainer)));
    // Sets the text alone, so a button that is both checked and disabled keeps the primary
    // container behind its faded label.
    w.rule(QStringLiteral("QToolButton[ribbon=\"true\"]:disabled"), QStringLiteral("color: %1;").arg(css(c.onSurface, 0.45)));
    w.rule(QStringLiteral("QToolButton[ribbon=\"true\"]::menu-indicator"), QStringLiteral("subcontrol-position: right center; right: 4px;"));
    // Keeps the label off the menu arrow: of the 22px, 4 are the arrow's offset from the edge and
    // 18 remain for the arrow and a gap.
    w.rule(QStringLiteral("QToolButton[ribbon=\"true\"][hasMenu=\"true\"]"), QStringLiteral("padding-right: 22px;"));
    // The address rows: a hairline under each, two pixels of primary while the row has the focus.
    w.rule(QStringLiteral("QFrame[composeRow=\"true\"]"), QStringLiteral("border: none; border-bottom: 1px solid %1;").arg(css(c.outline)));
    // A property rather than :focus, because :focus on the frame would not match while a child
    // field holds the keyboard.
    w.rule(QStringLiteral("QFrame[composeRow=\"true\"][focused=\"true\"]"), QStringLiteral("border-bottom: 2px solid %1;").arg(css(c.primary)));
    w.rule(QStringLiteral("QFrame[composeRow=\"true\"] QLineEdit, QFrame[composeRow=\"true\"] QLineEdit:focus"),
           QStringLiteral("border: none; background: transparent; padding: 0 2px;"));
    w.rule(QStringLiteral("QToolButton#compose-send"),
           QStringLiteral("background: %1; color: %2; border: none; border-radius: 12px; padding: 8px 0 6px 0;").arg(css(c.primary), css(c.onPrimary)));
    // The object name in the base rule outranks the shared QToolButton:hover, so without this rule
    // the button would not react to the pointer.
    w.rule(QStringLiteral("QToolButton#compose-send:hover"), QStringLiteral("background: %1;").arg(css(c.primary, 0.88)));
    w.rule(QStringLiteral("QToolButton#compose-send:disabled"), QStringLiteral("background: %1; color: %2;").arg(css(c.onSurface, 0.12), css(c.onSurface, 0.38)));
    w.rule(QStringLiteral("QFrame#compose-quote-box"), QStringLiteral("border: none; border-left: 3px solid %1;").arg(css(c.outlineVariant)));
    w.rule(QStringLiteral("QFrame[role=\"hdivider\"]"), QStringLiteral("border: none; max-height: 1px; background: %1;").arg(css(c.outlineVariant)));
    // The two-colour arg() fills %1 and %2, the next call the lowest marker left, %3; arguments
    // must follow the marker numbers.
    w.rule(QStringLiteral("QFrame#compose-drop-overlay"),
           QStringLiteral("background: %1; border: 2px solid %2; border-radius: %3px;").arg(css(c.primaryContainer, 0.88), css(c.primary)).arg(w.m.cardRadius));
    w.rule(QStringLiteral("QFrame#compose-drop-overlay QLabel"), QStringLiteral("background: transparent; border: none; color: %1;").arg(css(c.onPrimaryContainer)));
    // Replaces the tinted, rounded track of the general QProgressBar rule; the fixed 4px height
    // still comes from there.
    w.rule(QStringLiteral("QProgressBar#compose-undo-progress"), QStringLiteral("background: transparent; border: none; border-radius: 0;"));
    w.rule(QStringLiteral("QProgressBar#compose-undo-progress::chunk"), QStringLiteral("background: %1; border-radius: 0;").arg(css(c.primary)));
    w.rule(QStringLiteral("QFrame#compose-error"), QStringLiteral("background: %1;").arg(css(c.errorContainer)));
    w.rule(QStringLiteral("QFrame#compose-error QLabel"), QStringLiteral("background: transparent; color: %1;").arg(css(c.onErrorContainer)));
    w.rule(QStringLiteral("QFrame#compose-attachment"),
           QStringLiteral("background: %1; border: 1px solid %2; border-radius: %3px;")
               .arg(css(c.surfaceContainerLow), css(c.outlineVariant))
               .arg(w.m.chipRadius));
    w.rule(QStringLiteral("QFrame#compose-attachment QLabel"), QStringLiteral("background: transparent; border: none;"));
    w.rule(QStringLiteral("QLabel#compose-loading-files"),
           QStringLiteral("border: 1px dashed %1; border-radius: %2px; padding: 10px 12px;").arg(css(c.outlineVariant)).arg(w.m.chipRadius));
    w.rule(QStringLiteral("QWidget#compose-footer"), QStringLiteral("border-top: 1px solid %1;").arg(css(c.outlineVariant)));
}
