#include "ui/compose/rich_decorations.h"

#include "ui/theme/theme.h"

#include <QTextBlock>
#include <QWidget>

RichDecorations::RichDecorations(QTextDocument *document, QWidget *view) : QSyntaxHighlighter(document), view_(view) {}

void RichDecorations::highlightBlock(const QString &)
{
    const QTextBlock block = currentBlock();
    const Theme &theme = themeOf(view_);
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
        if (!f.charFormat().isAnchor())
            continue;
        QTextCharFormat link = base;
        link.setForeground(theme.colors.primary);
        link.setFontUnderline(true);
        setFormat(f.position() - block.position(), f.length(), link);
    }
}
