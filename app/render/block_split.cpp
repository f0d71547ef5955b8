#include "render/block_split.h"

#include "render/layout_bounds.h"

#include <QList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

namespace layoutbounds {

namespace {

// Where the pieces of a block's text begin after the first, each piece (with its kBreak) at
// most maxLength long.
QList<qsizetype> cutsOf(const QString &text, int maxLength)
{
    QList<qsizetype> cuts;
    const qsizetype room = std::max(2, maxLength - 1);
    qsizetype start = 0;
    while (text.size() - start > maxLength) {
        qsizetype cut = start + room;
        qsizetype at = cut;
        while (at > start + room / 2 && !(text.at(at - 1).isSpace() || text.at(at - 1) == kBreak))
            --at;
        if (at > start + room / 2)
            cut = at;
        while (cut > start + 1 && (text.at(cut).isLowSurrogate() || text.at(cut).isMark()))
            --cut;
        cuts << cut;
        start = cut;
    }
    return cuts;
}

// The format of a piece after the first: no room above it, and below only for the last.
QTextBlockFormat continuation(const QTextBlock &block, bool last)
{
    QTextBlockFormat format = block.blockFormat();
    format.setTopMargin(0);
    format.setTextIndent(0);
    if (!last)
        format.setBottomMargin(0);
    if (const QTextList *list = block.textList()) {
        format.setObjectIndex(-1);
        format.setIndent(format.indent() + list->format().indent());
    }
    return format;
}

} // namespace

void splitLongBlocks(QTextDocument &doc, int maxLength)
{
    QTextCursor cursor(&doc);
    bool editing = false;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        if (block.length() - 1 <= maxLength)
            continue;
        const QList<qsizetype> cuts = cutsOf(block.text(), maxLength);
        if (cuts.isEmpty())
            continue;
        if (!editing) {
            cursor.beginEditBlock();
            editing = true;
        }
        const int base = block.position();
        const QTextBlockFormat middle = continuation(block, false);
        const QTextBlockFormat last = continuation(block, true);
        // From the end, so that the earlier cuts keep their positions.
        for (qsizetype i = cuts.size() - 1; i >= 0; --i) {
            cursor.setPosition(base + int(cuts.at(i)));
            cursor.insertText(QString(kBreak));
            cursor.insertBlock(i == cuts.size() - 1 ? last : middle, cursor.charFormat());
        }
        QTextBlockFormat first = block.blockFormat();
        first.setBottomMargin(0);
        cursor.setPosition(base);
        cursor.setBlockFormat(first);
        // The pieces are short: the loop steps over them.
    }
    if (editing)
        cursor.endEditBlock();
}

} // namespace layoutbounds
