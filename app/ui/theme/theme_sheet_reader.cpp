/*
 * Styles the reading pane, the insight card, the translation bar and the assistant's chat. Fixed
 * rules come first; the chat bubbles follow from a small table that a loop turns into three rules
 * per kind. Several selectors, such as those for QProgressBar, heading labels and chips, name no
 * ancestor, so they match wherever the sheet applies and other screens can build on them. Where
 * two selectors are equally specific the later one wins, so the order within a group matters.
 */
#include "ui/theme/theme_sheet.h"

// The reading side: the reading pane (toolbar, body switch, attachment chips, the thread), the
// insight card with its chips and result tiles, the translation bar and the assistant panel.
void writeReaderRules(SheetWriter &w)
{
    const ThemeColors &c = w.c;
    const ThemeMetrics &m = w.m;
    const bool dark = w.theme.dark();

    // The toolbar's compose buttons: the first tonal, the others outlined when labelled.
    w.rule(QStringLiteral("QToolButton[compose=\"primary\"]"),
           QStringLiteral("background: %1; color: %2; border-radius: %3px; font-weight: 600;")
               .arg(css(c.secondaryContainer), css(c.onSecondaryContainer))
               .arg(m.controlRadius));
    // QColor::darker() with a factor below 100 lightens. On a dark theme 80 multiplies the HSV
    // value by 1.25 (160 becomes 200); on a light one 106 divides it by 1.06 (212 becomes 200).
    // Either way the hover moves away from the resting fill.
    w.rule(QStringLiteral("QToolButton[compose=\"primary\"]:hover"),
           QStringLiteral("background: %1;").arg(css(c.secondaryContainer.darker(dark ? 80 : 106))));
    w.rule(QStringLiteral("QToolButton[compose=\"outlined\"]"),
           QStringLiteral("border: 1px solid %1; border-radius: %2px; color: %3; font-weight: 600;")
               .arg(css(c.outlineVariant))
               .arg(m.controlRadius)
               .arg(css(c.onSurface)));
    // [compose] without a value matches whatever the property holds, so both kinds get the wider
    // sides once they carry a label; unlabelled ones keep the shared 4px.
    w.rule(QStringLiteral("QToolButton[compose][labelled=\"true\"]"), QStringLiteral("padding: 4px 12px;"));

    // The body's switch between formatted and plain text: two segments.
    w.rule(QStringLiteral("QWidget#body-switch QToolButton[segment]"),
           QStringLiteral("border: 1px solid %1; padding: 5px 14px; color: %2; font-weight: 600; border-radius: 0;")
               .arg(css(c.outlineVariant), css(c.onSurfaceVariant)));
    // Has to follow the general [segment] rule: the two are equally specific, and that one sets
    // the radius to 0, which would square these corners again if it came later.
    w.rule(QStringLiteral("QWidget#body-switch QToolButton[segment=\"first\"]"),
           QStringLiteral("border-top-left-radius: %1px; border-bottom-left-radius: %1px;").arg(m.controlRadius));
    // Drops its left border so that the seam shows one line, the right border of the segment
    // before it, instead of two.
    w.rule(QStringLiteral("QWidget#body-switch QToolButton[segment=\"last\"]"),
           QStringLiteral("border-left: none; border-top-right-radius: %1px; border-bottom-right-radius: %1px;").arg(m.controlRadius));
    w.rule(QStringLiteral("QWidget#body-switch QToolButton[segment]:checked"),
           QStringLiteral("background: %1; color: %2;").arg(css(c.secondaryContainer), css(c.onSecondaryContainer)));

    w.rule(QStringLiteral("QToolButton#add-contact"), QStringLiteral("padding: 2px 6px;"));

    // Attachment chips and the thread.
    w.rule(QStringLiteral("QAbstractButton#attachment-chip"),
           QStringLiteral("background: %1; border: 1px solid %2; border-radius: %3px;")
               .arg(css(c.surfaceContainerLow), css(c.outlineVariant))
               .arg(m.controlRadius));
    // Recolours the border without touching its width, so the chip keeps its size under the
    // pointer.
    w.rule(QStringLiteral("QAbstractButton#attachment-chip:hover"), QStringLiteral("border-color: %1;").arg(css(c.outline)));
    w.rule(QStringLiteral("QFrame#thread-section"),
           QStringLiteral("border: 1px solid %1; border-radius: %2px;").arg(css(c.outlineVariant)).arg(m.controlRadius + 2));
    w.rule(QStringLiteral("QAbstractButton#thread-row"), QStringLiteral("border-radius: %1px;").arg(m.controlRadius));
    w.rule(QStringLiteral("QAbstractButton#thread-row:hover"), QStringLiteral("background: %1;").arg(css(c.onSurface, 0.06)));
    // The current row has an object name of its own, so neither thread-row rule matches it: the
    // radius is repeated here, and the row keeps this fill when the pointer is over it.
    w.rule(QStringLiteral("QAbstractButton#thread-row-current"),
           QStringLiteral("background: %1; border-radius: %2px;").arg(css(c.primary, 0.10)).arg(m.controlRadius));

    // The insight card, its result tiles and the translation bar.
    w.rule(QStringLiteral("QFrame#insight-card"),
           QStringLiteral("background: %1; border: 1px solid %2; border-radius: %3px;")
               .arg(css(c.surfaceContainerLow), css(c.outlineVariant))
               .arg(m.cardRadius));
    w.rule(QStringLiteral("QFrame[role=\"tile\"]"),
           QStringLiteral("background: %1; border: 1px solid %2; border-radius: %3px;")
               .arg(css(c.surface), css(c.outlineVariant))
               .arg(m.controlRadius + 2));
    w.rule(QStringLiteral("QFrame#translation-bar"),
           QStringLiteral("background: %1; border: 1px solid %2; border-radius: %3px;")
               .arg(css(c.secondaryContainer, 0.55), css(c.outlineVariant))
               .arg(m.cardRadius));
    // Outlined chips: a frame holding parts, or a tool button on its own.
    w.rule(QStringLiteral("QFrame[chip=\"true\"]"),
           QStringLiteral("background: transparent; border: 1px solid %1; border-radius: %2px;").arg(css(c.outlineVariant)).arg(m.controlRadius));
    w.rule(QStringLiteral("QToolButton[chip=\"true\"]"),
           QStringLiteral("border: 1px solid %1; border-radius: %2px; padding: 3px 4px 3px 8px; color: %3; font-size: %4px;")
               .arg(css(c.outlineVariant))
               .arg(m.controlRadius)
               .arg(css(c.onSurface))
               .arg(m.type.labelMedium));
    // A part sits inside a chip frame with a 1px border, so its radius is one less to follow the
    // frame's inner edge: with a controlRadius of 8, the frame has 8 and the part 7.
    w.rule(QStringLiteral("QToolButton[part=\"true\"]"),
           QStringLiteral("border: none; border-radius: %1px; padding: 3px 4px 3px 8px; color: %2; font-size: %3px;")
               .arg(m.controlRadius - 1)
               .arg(css(c.onSurface))
               .arg(m.type.labelMedium));
    // Attribute plus state outranks the resting rules of both kinds, so one hover rule serves a
    // chip on its own and a part in a frame.
    w.rule(QStringLiteral("QToolButton[chip=\"true\"]:hover, QToolButton[part=\"true\"]:hover"),
           QStringLiteral("background: %1;").arg(css(c.onSurface, 0.08)));
    w.rule(QStringLiteral("QToolButton[chip=\"true\"]:disabled, QToolButton[part=\"true\"]:disabled"),
           QStringLiteral("color: %1;").arg(css(c.onSurface, 0.38)));
    // Equal minimum and maximum fix the width at 1px; the height is left to the layout.
    w.rule(QStringLiteral("QFrame[role=\"part-divider\"]"),
           QStringLiteral("background: %1; border: none; min-width: 1px; max-width: 1px;").arg(css(c.outlineVariant)));
    // Small buttons of tiles and the bar.
    w.rule(QStringLiteral("QToolButton[small=\"true\"]"),
           QStringLiteral("padding: 2px 8px; color: %1; font-size: %2px;").arg(css(c.primary)).arg(m.type.labelMedium));
    // Adds the size alone; the colour of muted labels comes from the shared QLabel[muted] rule.
    w.rule(QStringLiteral("QFrame#insight-card QLabel[muted=\"true\"], QFrame#translation-bar QLabel[muted=\"true\"]"),
           QStringLiteral("font-size: %1px;").arg(m.type.labelMedium));
    w.rule(QStringLiteral("QLabel[heading=\"true\"]"),
           QStringLiteral("color: %1; font-size: %2px; font-weight: 600;").arg(css(c.onSurfaceVariant)).arg(m.type.labelMedium));
    // Applies to progress bars in general, not just the reader's. The composer's undo bar
    // overrides the track and the corners by its object name but relies on the 4px height set
    // here. The 2px radius is half that height, which rounds the ends fully.
    w.rule(QStringLiteral("QProgressBar"),
           QStringLiteral("background: %1; border: none; border-radius: 2px; max-height: 4px; min-height: 4px;").arg(css(c.primary, 0.16)));
    w.rule(QStringLiteral("QProgressBar::chunk"), QStringLiteral("background: %1; border-radius: 2px;").arg(css(c.primary)));

    // The assistant: the chat on the panel's surface, its sample questions, the bubbles of a
    // question (kind=question), an answer and a failure (kind=error).
    w.rule(QStringLiteral("QScrollArea#ai-chat-list, QWidget#ai-turns"), QStringLiteral("background: transparent;"));
    // Undoes the shared button's semi-bold weight and 16px side padding; fill and text colour are
    // left to the other QPushButton rules.
    w.rule(QStringLiteral("QPushButton[sample=\"true\"]"), QStringLiteral("text-align: left; font-weight: 400; padding: 0 12px;"));
    // One kind of chat bubble: the value of the frame's kind property and the colours that go with
    // it.
    struct Bubble {
        const char *kind;
        QColor fill, text, border, muted;
    };
    // A question and an error use their fill as the border colour too: the line disappears, but
    // the 1px stays, so all three kinds have the same box. In an error, muted text has the same
    // colour as the rest. A new kind needs just a row here and the matching property value on the
    // frame.
    const Bubble bubbles[] = {
        {"answer", c.surface, c.onSurface, c.outlineVariant, c.onSurfaceVariant},
        {"question", c.primaryContainer, c.onPrimaryContainer, c.primaryContainer, c.onSurfaceVariant},
        {"error", c.errorContainer, c.onErrorContainer, c.errorContainer, c.onErrorContainer},
    };
    for (const Bubble &b : bubbles) {
        // For the second row this gives QFrame#ai-bubble[kind="question"], the prefix for the
        // three rules below.
        const QString bubble = QStringLiteral("QFrame#ai-bubble[kind=\"%1\"]").arg(QLatin1String(b.kind));
        w.rule(bubble, QStringLiteral("background: %1; border: 1px solid %2; border-radius: %3px;").arg(css(b.fill), css(b.border)).arg(m.cardRadius));
        // A comma separates complete selectors, so the prefix is repeated; without it the second
        // half would match every QTextBrowser the sheet reaches. The transparent background
        // removes the fill a QTextBrowser gets from the shared QTextEdit rule.
        w.rule(bubble + QStringLiteral(" QLabel, ") + bubble + QStringLiteral(" QTextBrowser"),
               QStringLiteral("color: %1; background: transparent;").arg(css(b.text)));
        // The extra attribute makes this more specific than the label rule above, which would
        // otherwise give muted labels the full text colour.
        w.rule(bubble + QStringLiteral(" QLabel[muted=\"true\"]"), QStringLiteral("color: %1;").arg(css(b.muted)));
    }
    // Gives chips in a bubble a fill of their own, as the outlined kind would let the bubble's
    // colour through. The font size still comes from the general chip rule.
    w.rule(QStringLiteral("QFrame#ai-bubble QToolButton[chip=\"true\"]"),
           QStringLiteral("background: %1; color: %2; border: 1px solid %3; border-radius: %4px; padding: 3px 8px;")
               .arg(css(c.surfaceContainerLow), css(c.onSurface), css(c.outlineVariant))
               .arg(m.chipRadius));
}
