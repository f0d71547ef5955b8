/*
 * Styles the address fields with their chips, and the panel of suggestions. The field's frame
 * draws the box, while the scroll area, canvas and line edit inside it stay transparent so that
 * its fill shows through. State arrives as the properties focused, flat and invalid, each adding
 * an attribute to the selector and so outranking the base rule.
 */
#include "ui/theme/theme_sheet.h"

// The address fields' chips and suggestions, the picker and the address book's rows.
void writePeopleRules(SheetWriter &w)
{
    const ThemeColors &c = w.c;
    // The field looks like the text fields beside it.
    w.rule(QStringLiteral("QFrame[role=\"recipient-field\"]"),
           QStringLiteral("background: %1; border: 1px solid %2; border-radius: %3px;")
               .arg(css(c.surfaceContainerLow), css(c.outlineVariant))
               .arg(w.m.controlRadius));
    // The border stays 1px wide and changes just its colour, so the chips do not shift when the
    // focus comes or goes.
    w.rule(QStringLiteral("QFrame[role=\"recipient-field\"][focused=\"true\"]"), QStringLiteral("border: 1px solid %1;").arg(css(c.primary)));
    // In a row that draws its own line (the composer's): no box of its own, as the subject.
    w.rule(QStringLiteral("QFrame[role=\"recipient-field\"][flat=\"true\"], QFrame[role=\"recipient-field\"][flat=\"true\"][focused=\"true\"]"),
           QStringLiteral("background: transparent; border: none;"));
    w.rule(QStringLiteral("QFrame[role=\"recipient-field\"] QScrollArea, QWidget#recipient-canvas"), QStringLiteral("background: transparent;"));
    // The :focus half is needed: the role selector alone ties with the shared QLineEdit:focus,
    // which would bring back a 2px frame.
    w.rule(QStringLiteral("QLineEdit[role=\"recipient-input\"], QLineEdit[role=\"recipient-input\"]:focus"),
           QStringLiteral("background: transparent; border: none; padding: 0 2px;"));
    w.rule(QStringLiteral("QFrame[role=\"recipient-chip\"]"),
           QStringLiteral("background: %1; border: 1px solid %2; border-radius: 13px;").arg(css(c.surfaceContainerHigh), css(c.outlineVariant)));
    w.rule(QStringLiteral("QFrame[role=\"recipient-chip\"] ElidedLabel"), QStringLiteral("color: %1;").arg(css(c.onSurface)));
    // Leaves out the radius, so the 13px corners of the base chip rule still apply.
    w.rule(QStringLiteral("QFrame[role=\"recipient-chip\"][invalid=\"true\"]"),
           QStringLiteral("background: %1; border: 1px solid %2;").arg(css(c.errorContainer), css(c.error)));
    w.rule(QStringLiteral("QFrame[role=\"recipient-chip\"][invalid=\"true\"] ElidedLabel"), QStringLiteral("color: %1;").arg(css(c.onErrorContainer)));
    w.rule(QStringLiteral("QFrame[role=\"recipient-chip\"] QToolButton"), QStringLiteral("border: none; border-radius: 10px; padding: 0;"));
    w.rule(QStringLiteral("QFrame[role=\"suggestion-panel\"]"),
           QStringLiteral("background: %1; border: 1px solid %2; border-radius: %3px;")
               .arg(css(c.surfaceContainer), css(c.outlineVariant))
               .arg(w.m.cardRadius));
    w.rule(QStringLiteral("QFrame[role=\"suggestion-panel\"] QListView"), QStringLiteral("background: transparent; border: none;"));
    // Inside a chip the chip's own label rule is more specific, so a muted label there keeps the
    // chip's text colour.
    w.rule(QStringLiteral("ElidedLabel[muted=\"true\"]"), QStringLiteral("color: %1;").arg(css(c.onSurfaceVariant)));
}
