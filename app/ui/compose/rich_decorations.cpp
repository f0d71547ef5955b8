/*
 * Gives headings, links and marked text their look on screen through a syntax highlighter, whose
 * formats live in the layout and leave the document's own formatting unchanged. Each block is
 * styled from its heading level first and then fragment by fragment. The colours come from the
 * remembered theme, and a change of theme styles the whole document again.
 */
#include "ui/compose/rich_decorations.h"

#include "ui/theme/theme.h"

#include <QTextBlock>
#include <QTextEdit>

RichDecorations::RichDecorations(QTextEdit *view) : QSyntaxHighlighter(view), view_(view), theme_(&themeOf(view)) {}

void RichDecorations::followTheme()
{
    const Theme *now = &themeOf(view_);
    // Themes are compared by address; a palette change within the same theme skips the costly full
    // pass.
    if (now == theme_)
        return;
    theme_ = now;
    rehighlight();
}

void RichDecorations::highlightBlock(const QString &)
{
    const QTextBlock block = currentBlock();
    const Theme &theme = *theme_;
    QTextCharFormat base;
    switch (block.blockFormat().headingLevel()) {
    case 1:
        base.setProperty(QTextFormat::FontPixelSize, theme.metrics.type.headlineSmall);
        break;
    case 2:
        base.setProperty(QTextFormat::FontPixelSize, theme.metrics.type.titleLarge);
        break;
    case 3:
        base.setProperty(QTextFormat::FontPixelSize, theme.metrics.type.titleMedium);
        break;
    default:
        break;
    }
    if (base.hasProperty(QTextFormat::FontPixelSize)) {
        base.setFontWeight(QFont::DemiBold);
        setFormat(0, block.length(), base);
    }
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        const QTextCharFormat own = f.charFormat();
        // setFormat() replaces what was set for those characters, so each fragment starts from the
        // heading's format; otherwise a link in a heading would lose its size.
        QTextCharFormat shown = base;
        bool decorated = false;
        if (own.isAnchor()) {
            shown.setForeground(theme.colors.primary);
            shown.setFontUnderline(true);
            decorated = true;
        }
        // Text marked without a colour of its own is drawn in the text colour that reads on its
        // mark, whatever the theme's text colour is.
        if (own.hasProperty(QTextFormat::BackgroundBrush) && !own.hasProperty(QTextFormat::ForegroundBrush) && !own.isAnchor()) {
            // A mark of lightness 0.25 takes the dark theme's text colour, one of 0.75 the light
            // theme's. Links are left out and keep their link colour.
            const bool darkMark = own.background().color().lightnessF() < 0.5;
            shown.setForeground(buildTheme(darkMark ? Brightness::dark : Brightness::light).colors.onSurface);
            decorated = true;
        }
        if (decorated)
            setFormat(f.position() - block.position(), f.length(), shown);
    }
}
