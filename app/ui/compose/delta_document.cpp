/*
 * Translates between a QTextDocument and a list of inserts, in both directions. Reading walks the
 * blocks and their fragments, turning formats into attributes and closing each line with a "\n"
 * that carries the block's attributes. Writing splits the inserts at "\n", inserts the text with
 * fresh character formats and lets applyBlockAttributes shape the line just ended. Lists are found
 * again by looking at the lines above, so lines have to be written from top to bottom. Both
 * directions share the rule that a list's own indent is one more than the "indent" attribute.
 */
#include "ui/compose/delta_document.h"

#include <QColor>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <algorithm>

namespace {

constexpr QChar kLineSeparator(0x2028);
constexpr QChar kObjectReplacement(0xfffc);
// The left margin of a quoted line, where the body paints its bar.
constexpr qreal kQuoteMargin = 16;

QString colorName(const QBrush &brush)
{
    return QLatin1Char('#') + brush.color().name(QColor::HexArgb).mid(1).toUpper();
}

bool isOrdered(QTextListFormat::Style style)
{
    // Qt numbers its list styles downwards: disc, circle and square are -1 to -3, decimal is -4,
    // and the letter and roman styles lie below it. Less or equal therefore means numbered.
    return style <= QTextListFormat::ListDecimal;
}

QTextListFormat::Style listStyle(bool ordered, int indent)
{
    static const QTextListFormat::Style bullets[] = {QTextListFormat::ListDisc, QTextListFormat::ListCircle, QTextListFormat::ListSquare};
    static const QTextListFormat::Style numbers[] = {QTextListFormat::ListDecimal, QTextListFormat::ListLowerAlpha,
                                                     QTextListFormat::ListLowerRoman};
    // The marker changes with depth and repeats after three levels: a numbered list at indent 4
    // takes entry 4 % 3 = 1, lower-case letters. The indent must not be negative;
    // applyBlockAttributes clamps it first.
    return ordered ? numbers[indent % 3] : bullets[indent % 3];
}

// The list that a line of kind and indent joins: one of the lines right above it, passing over
// deeper items, as long as no shallower list or plain line comes between.
QTextList *listAbove(const QTextBlock &block, bool ordered, int indent)
{
    for (QTextBlock b = block.previous(); b.isValid(); b = b.previous()) {
        QTextList *list = b.textList();
        if (!list)
            return nullptr;
        const int level = list->format().indent() - 1;
        if (level < indent)
            return nullptr;
        // A list at the same level but of the other kind ends the search, so a bullet line below a
        // numbered one gets a list of its own.
        if (level == indent)
            return isOrdered(list->format().style()) == ordered ? list : nullptr;
    }
    return nullptr;
}

} // namespace

DeltaAttributes inlineAttributesOf(const QTextCharFormat &format)
{
    DeltaAttributes a;
    // Weights from DemiBold (600) up count as bold. charFormatFor writes Bold (700), so 600 comes
    // back as 700 after a round trip.
    if (format.hasProperty(QTextFormat::FontWeight) && format.fontWeight() >= QFont::DemiBold)
        a.insert(delta::bold(), true);
    if (format.fontItalic())
        a.insert(delta::italic(), true);
    if (format.fontUnderline())
        a.insert(delta::underline(), true);
    if (format.fontStrikeOut())
        a.insert(delta::strike(), true);
    if (format.isAnchor() && !format.anchorHref().isEmpty())
        a.insert(delta::link(), format.anchorHref());
    if (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush)
        a.insert(delta::color(), colorName(format.foreground()));
    if (format.hasProperty(QTextFormat::BackgroundBrush) && format.background().style() != Qt::NoBrush)
        a.insert(delta::background(), colorName(format.background()));
    // The size is reported as it is; the range is applied in charFormatFor.
    if (format.hasProperty(QTextFormat::FontPixelSize))
        a.insert(delta::size(), format.intProperty(QTextFormat::FontPixelSize));
    return a;
}

QTextCharFormat charFormatFor(const DeltaAttributes &a)
{
    QTextCharFormat f;
    if (a.value(delta::bold()).toBool())
        f.setFontWeight(QFont::Bold);
    if (a.value(delta::italic()).toBool())
        f.setFontItalic(true);
    if (a.value(delta::underline()).toBool())
        f.setFontUnderline(true);
    if (a.value(delta::strike()).toBool())
        f.setFontStrikeOut(true);
    const QString link = a.value(delta::link()).toString();
    // Addresses are checked on the way in as well: a refused one leaves its text in place, without
    // an anchor. The check judges the trimmed address, so the trimmed form is what gets stored.
    if (delta::isAllowedLink(link)) {
        f.setAnchor(true);
        f.setAnchorHref(link.trimmed());
    }
    for (const auto &[key, property] : {std::pair{delta::color(), QTextFormat::ForegroundBrush}, {delta::background(), QTextFormat::BackgroundBrush}}) {
        const QColor color(a.value(key).toString().trimmed());
        // The value must be a string that QColor can read. A missing key gives an invalid
        // QVariant, which fails the type test, and the brush stays unset.
        if (a.value(key).typeId() == QMetaType::QString && color.isValid())
            f.setProperty(property, QBrush(color));
    }
    bool sized = false;
    const int size = a.value(delta::size()).toInt(&sized);
    // A size out of range is dropped, not clamped: 72 is kept, while 73 leaves the text with no
    // size of its own.
    if (sized && size >= delta::kMinSize && size <= delta::kMaxSize)
        f.setProperty(QTextFormat::FontPixelSize, size);
    return f;
}

DeltaAttributes blockAttributesOf(const QTextBlock &block)
{
    DeltaAttributes a;
    const QTextBlockFormat f = block.blockFormat();
    const Qt::Alignment align = f.alignment() & Qt::AlignHorizontal_Mask;
    // Left alignment yields no attribute, the same as no alignment at all.
    if (f.hasProperty(QTextFormat::BlockAlignment)) {
        if (align & Qt::AlignHCenter)
            a.insert(delta::align(), QStringLiteral("center"));
        else if (align & Qt::AlignJustify)
            a.insert(delta::align(), QStringLiteral("justify"));
        else if (align & (Qt::AlignRight | Qt::AlignTrailing))
            a.insert(delta::align(), QStringLiteral("right"));
    }
    // Deeper headings are folded into the third level: 5 is read as 3.
    if (f.headingLevel() >= 1)
        a.insert(delta::header(), std::min(3, f.headingLevel()));
    if (f.intProperty(QTextFormat::BlockQuoteLevel) > 0)
        a.insert(delta::blockquote(), true);
    if (const QTextList *list = block.textList()) {
        a.insert(delta::list(), isOrdered(list->format().style()) ? QStringLiteral("ordered") : QStringLiteral("bullet"));
        // A list indent of 1 is the outermost level and gives no attribute; 3 gives "indent" 2.
        // For a list line the list's indent counts, and the block's own is not looked at.
        const int indent = std::clamp(list->format().indent() - 1, 0, delta::kMaxIndent);
        if (indent > 0)
            a.insert(delta::indent(), indent);
    } else if (f.indent() > 0) {
        a.insert(delta::indent(), std::min(f.indent(), delta::kMaxIndent));
    }
    return a;
}

Delta deltaFromDocument(const QTextDocument &document)
{
    Delta ops;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const DeltaAttributes line = blockAttributesOf(block);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const DeltaAttributes attributes = inlineAttributesOf(fragment.charFormat());
            QString text = fragment.text();
            // Embedded objects such as images stand in the text as this character. A fragment
            // holding nothing else becomes empty, and append then adds nothing.
            text.remove(kObjectReplacement);
            // A line break inside a paragraph (Shift+Enter) ends a line of the same kind.
            const QStringList pieces = text.split(kLineSeparator);
            for (qsizetype i = 0; i < pieces.size(); ++i) {
                // With "a", a line separator and "b" in one heading, the result is "a", a heading
                // "\n", "b", and the closing heading "\n" below: two headings when it is inserted
                // again.
                if (i > 0)
                    delta::append(ops, QStringLiteral("\n"), line);
                delta::append(ops, pieces.at(i), attributes);
            }
        }
        // Runs for empty blocks too, which is what keeps blank lines and gives the result its
        // final "\n".
        delta::append(ops, QStringLiteral("\n"), line);
    }
    return ops;
}

void applyBlockAttributes(QTextCursor &cursor, const DeltaAttributes &block)
{
    const QString kind = block.value(delta::list()).toString();
    const bool wantsList = kind == QLatin1String("ordered") || kind == QLatin1String("bullet");
    const bool ordered = kind == QLatin1String("ordered");
    const int indent = std::clamp(block.value(delta::indent()).toInt(), 0, delta::kMaxIndent);

    if (QTextList *current = cursor.currentList()) {
        const bool same = wantsList && current->format().indent() - 1 == indent && isOrdered(current->format().style()) == ordered;
        // listAbove starts at the previous block, so the line stays where it is only if the lines
        // above lead to this very list. Otherwise it leaves the list and is placed anew below.
        if (same && listAbove(cursor.block(), ordered, indent) == current) {
            // already where it belongs
        } else {
            current->remove(cursor.block());
        }
    }
    // Starts from an empty format that replaces the old one whole, so an attribute missing from
    // the map is cleared, not kept.
    QTextBlockFormat f;
    const QString align = block.value(delta::align()).toString();
    if (align == QLatin1String("center"))
        f.setAlignment(Qt::AlignHCenter);
    else if (align == QLatin1String("right"))
        f.setAlignment(Qt::AlignRight);
    else if (align == QLatin1String("justify"))
        f.setAlignment(Qt::AlignJustify);
    const int header = block.value(delta::header()).toInt();
    if (header >= 1 && header <= 3)
        f.setHeadingLevel(header);
    if (block.value(delta::blockquote()).toBool()) {
        // The quote level is what blockAttributesOf reads back; the margin only makes room for the
        // bar.
        f.setProperty(QTextFormat::BlockQuoteLevel, 1);
        f.setLeftMargin(kQuoteMargin);
    }
    // A list line carries its indent in the list format. Setting it on the block as well would
    // shift the line twice.
    if (!wantsList && indent > 0)
        f.setIndent(indent);
    cursor.setBlockFormat(f);
    if (!wantsList || cursor.currentList())
        return;
    // Searched after the line has left its former list. Joining the list above continues its
    // numbering, where a new list would begin again.
    if (QTextList *above = listAbove(cursor.block(), ordered, indent)) {
        above->add(cursor.block());
    } else {
        QTextListFormat list;
        list.setStyle(listStyle(ordered, indent));
        // Bullets at indent 2 get the square marker and a list indent of 3.
        list.setIndent(indent + 1);
        cursor.createList(list);
    }
}

void insertDelta(QTextCursor &cursor, const Delta &ops, bool wholeDocument)
{
    cursor.beginEditBlock();
    // The selection goes first, so that the tail below is read from the block that remains at the
    // cursor.
    cursor.removeSelectedText();
    // The rest of the line the cursor is in keeps the line's own attributes.
    const DeltaAttributes tail = blockAttributesOf(cursor.block());
    const qsizetype total = ops.size();
    for (qsizetype i = 0; i < total; ++i) {
        const DeltaOp &op = ops.at(i);
        const QTextCharFormat format = charFormatFor(op.attributes);
        const QStringList pieces = op.insert.split(QLatin1Char('\n'));
        for (qsizetype p = 0; p < pieces.size(); ++p) {
            if (p > 0) {
                // A "\n" describes the line it ends, so its attributes go on the current block
                // before insertBlock moves the cursor to the next one. Text that stood before the
                // cursor in that line takes them too.
                applyBlockAttributes(cursor, op.attributes);
                // A final "\n" splits into two empty pieces. Stopping at the second one keeps a
                // whole document from gaining an empty line at its end.
                const bool last = wholeDocument && i == total - 1 && p == pieces.size() - 1 && pieces.at(p).isEmpty();
                if (last)
                    break;
                // Empty formats keep the new line from inheriting the one just ended; the tail's
                // attributes are then put on it, until a later "\n" replaces them.
                cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
                applyBlockAttributes(cursor, tail);
            }
            if (!pieces.at(p).isEmpty())
                cursor.insertText(pieces.at(p), format);
        }
    }
    cursor.endEditBlock();
}

void restoreDocument(QTextDocument &document, const Delta &ops)
{
    QTextCursor cursor(&document);
    // Edit blocks nest, so the pair inside insertDelta becomes part of this one undo step.
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    cursor.setCharFormat(QTextCharFormat());
    // A document keeps one block even when emptied, and that block may still have its old list,
    // heading or alignment. They are cleared here because insertDelta would otherwise take them as
    // the tail and put them on each new line.
    applyBlockAttributes(cursor, {});
    insertDelta(cursor, ops, true);
    cursor.endEditBlock();
}
