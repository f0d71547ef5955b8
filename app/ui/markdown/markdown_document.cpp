/*
 * Turns a list of parsed Markdown blocks into the content of a QTextDocument, written front to
 * back with one cursor. Each block type has its own overload that sets block, frame or table
 * formats, and text with inline marks goes through one shared routine. A flag tells whether the
 * cursor's block is still unused, which decides between filling that block and inserting another.
 * Link targets are not stored in the document: an anchor holds an index into the link list that is
 * handed back to the caller.
 */
#include "ui/markdown/markdown_document.h"

#include <QFontDatabase>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

namespace {

constexpr int kMarkerWidth = 20;
constexpr int kIndentStep = 14;
constexpr int kIndentBase = 4;

// Lines inside a block break without starting a new block (so margins stay the block's).
QString withLineBreaks(QString text)
{
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

void setPixelSize(QTextCharFormat &format, int px)
{
    format.setProperty(QTextFormat::FontPixelSize, px);
}

// Good for one run only, since run() moves the result out. It keeps references to the document and
// the look, so both must outlive it.
class Builder {
public:
    Builder(QTextDocument &doc, const MarkdownLook &look) : doc_(doc), look_(look), cursor_(&doc), basePx_(markdownBasePx(look.base)) {}

    MarkdownBuild run(const QList<MdBlock> &blocks)
    {
        // The visit picks the add() overload by the block's type, so a new block type needs an
        // overload here.
        for (const MdBlock &block : blocks)
            std::visit([this](const auto &b) { add(b); }, block);
        // Still set when there were no blocks or the last one was a frame; the empty block left at
        // the end would otherwise show as a blank line.
        if (fresh_)
            collapse();
        return std::move(build_);
    }

private:
    void add(const MdPara &p)
    {
        startBlock(margins(3, 3), baseFormat());
        insertInline(p.text, baseFormat());
    }

    void add(const MdHeading &h)
    {
        QTextCharFormat format = baseFormat();
        // With a 14 px base, level 1 gets 18, level 2 gets 16 and deeper levels 15.
        setPixelSize(format, basePx_ + (h.level == 1 ? 4 : h.level == 2 ? 2 : 1));
        format.setFontWeight(QFont::Bold);
        startBlock(margins(6, 2), format);
        insertInline(h.text, format);
    }

    void add(const MdItem &item)
    {
        // At indent 2 the marker starts at 14 * 2 + 4 = 32 and the text at 52. The negative text
        // indent pulls only the first line back to the marker, so wrapped lines align with the
        // text.
        const int left = kIndentStep * item.indent + kIndentBase;
        QTextBlockFormat block = margins(2, 2);
        block.setLeftMargin(left + kMarkerWidth);
        block.setTextIndent(-kMarkerWidth);
        // Tab positions count from where the line starts, the marker's left edge; a marker wider
        // than its room ("100.") moves the text on by one more step, not to the default stop.
        block.setTabPositions({QTextOption::Tab(kMarkerWidth, QTextOption::LeftTab), QTextOption::Tab(2 * kMarkerWidth, QTextOption::LeftTab)});
        startBlock(block, baseFormat());
        QTextCharFormat marker = baseFormat();
        marker.setForeground(look_.muted);
        const QString label = item.number ? QString::number(*item.number) + QLatin1Char('.') : QStringLiteral("•");
        cursor_.insertText(label + QLatin1Char('\t'), marker);
        insertInline(item.text, baseFormat());
    }

    void add(const MdCode &code)
    {
        QTextFrameFormat format;
        format.setPadding(10);
        format.setTopMargin(4);
        format.setBottomMargin(4);
        startFrame();
        format.setProperty(kMarkdownCodeProperty, true);
        cursor_.insertFrame(format);
        QTextCharFormat chars;
        chars.setFont(markdownCodeFont(basePx_), QTextCharFormat::FontPropertiesAll);
        // Formats are set afresh so that the zero line height and 1 px font from collapse() cannot
        // carry over into the code.
        cursor_.setBlockFormat(QTextBlockFormat());
        cursor_.setBlockCharFormat(chars);
        cursor_.insertText(withLineBreaks(code.text), chars);
        leaveFrame();
    }

    void add(const MdTable &table)
    {
        // The widest row sets the column count; shorter rows keep empty, padded cells at their
        // end. Without any columns the cell loop never runs, so t is not touched.
        qsizetype columns = 0;
        for (const QStringList &row : table.rows)
            columns = std::max(columns, row.size());
        QTextTableFormat format;
        format.setBorder(1);
        format.setBorderBrush(look_.border);
        format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        format.setBorderCollapse(true);
        format.setCellSpacing(0);
        format.setTopMargin(4);
        format.setBottomMargin(4);
        format.setHeaderRowCount(0);
        startFrame();
        QTextTable *t = cursor_.insertTable(int(table.rows.size()), int(columns), format);
        for (int r = 0; r < table.rows.size(); ++r) {
            QTextCharFormat text = baseFormat();
            if (r == 0)
                text.setFontWeight(QFont::Bold);
            for (int c = 0; c < columns; ++c) {
                QTextTableCell cell = t->cellAt(r, c);
                QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
                cellFormat.setTopPadding(3);
                cellFormat.setBottomPadding(3);
                cellFormat.setLeftPadding(8);
                cellFormat.setRightPadding(8);
                if (r == 0)
                    cellFormat.setBackground(look_.codeFill);
                cell.setFormat(cellFormat);
                // This moves the shared cursor into the cell, so insertInline writes there;
                // leaveFrame() has to bring it back out after the last cell.
                cursor_ = cell.firstCursorPosition();
                // Cells keep their lines whole: a wide table scrolls instead of breaking words.
                QTextBlockFormat whole;
                whole.setNonBreakableLines(true);
                cursor_.setBlockFormat(whole);
                if (c < table.rows.at(r).size())
                    insertInline(table.rows.at(r).at(c), text);
            }
        }
        leaveFrame();
    }

    void add(const MdRule &)
    {
        // An empty block of a tiny font between two margins; the view draws the line.
        QTextBlockFormat block = margins(6, 6);
        block.setProperty(kMarkdownRuleProperty, true);
        QTextCharFormat tiny;
        setPixelSize(tiny, 1);
        // The block stays empty but now counts as used, so whatever follows opens a new block
        // instead of overwriting the rule.
        startBlock(block, tiny);
    }

    QTextBlockFormat margins(int top, int bottom) const
    {
        QTextBlockFormat format;
        format.setTopMargin(top);
        format.setBottomMargin(bottom);
        return format;
    }

    QTextCharFormat baseFormat() const
    {
        QTextCharFormat format;
        format.setFont(look_.base, QTextCharFormat::FontPropertiesAll);
        setPixelSize(format, basePx_);
        return format;
    }

    void startBlock(const QTextBlockFormat &block, const QTextCharFormat &chars)
    {
        // The block behind a frame may carry the formats of collapse(); setting both formats
        // replaces them, so the text gets its normal height.
        if (fresh_) {
            cursor_.setBlockFormat(block);
            cursor_.setBlockCharFormat(chars);
        } else {
            cursor_.insertBlock(block, chars);
        }
        fresh_ = false;
    }

    // A frame goes in front of the empty block the cursor is in, so it starts one of its own
    // (an empty rule block would otherwise end up behind the frame). Where that block stays in
    // front of the frame (at the very start), it must take no room.
    void startFrame()
    {
        // Directly after another frame the cursor is already in an unused block, so no further one
        // is inserted.
        if (!fresh_)
            cursor_.insertBlock();
        collapse();
    }

    void leaveFrame()
    {
        // The end of the root frame is outside the frame just filled, and is the right place to go
        // on because content is only ever appended.
        cursor_ = doc_.rootFrame()->lastCursorPosition();
        fresh_ = true;
    }

    void collapse()
    {
        QTextBlockFormat block;
        block.setLineHeight(0, QTextBlockFormat::FixedHeight);
        cursor_.setBlockFormat(block);
        QTextCharFormat tiny;
        setPixelSize(tiny, 1);
        cursor_.setBlockCharFormat(tiny);
    }

    void insertInline(const QString &text, const QTextCharFormat &base)
    {
        for (const MdSpan &span : parseInline(text)) {
            // Each span starts again from the base, so bold or link colours do not run on into the
            // next one.
            QTextCharFormat format = base;
            if (span.bold)
                format.setFontWeight(QFont::Bold);
            if (span.italic)
                format.setFontItalic(true);
            if (span.code) {
                const QFont code = markdownCodeFont(basePx_);
                // Only family and size come from the code font, so code in a heading or a bold
                // span keeps its weight.
                format.setFontFamilies(code.families());
                setPixelSize(format, code.pixelSize());
                format.setBackground(look_.codeFill);
            }
            if (!span.link.isEmpty()) {
                format.setAnchor(true);
                // The index is read before the target is appended, so the first link gets "0" and
                // finds its target at position 0. Numbering runs through the whole document, and a
                // repeated target gets its own entry.
                format.setAnchorHref(QString::number(build_.links.size()));
                format.setForeground(look_.link);
                format.setFontUnderline(true);
                build_.links << span.link;
            }
            cursor_.insertText(withLineBreaks(span.text), format);
        }
    }

    QTextDocument &doc_;
    const MarkdownLook &look_;
    QTextCursor cursor_;
    int basePx_;
    bool fresh_ = true; // the cursor's block is empty and not yet used
    MarkdownBuild build_;
};

} // namespace

int markdownBasePx(const QFont &style)
{
    // QFont gives -1 here when its size was set in points; such a font falls back to 14.
    if (style.pixelSize() > 0)
        return style.pixelSize();
    return 14;
}

QFont markdownCodeFont(int basePx)
{
    QFont font;
    font.setFamilies({QStringLiteral("Consolas"), QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
    font.setStyleHint(QFont::Monospace);
    // One pixel below the text, so 14 gives 13; the lower bound keeps the size valid, as QFont
    // needs it above zero.
    font.setPixelSize(std::max(1, basePx - 1));
    return font;
}

MarkdownBuild buildMarkdownDocument(QTextDocument &doc, const QList<MdBlock> &blocks, const MarkdownLook &look)
{
    // Clearing leaves a single empty block, which is what the builder's fresh_ flag assumes at the
    // start.
    doc.clear();
    doc.setDocumentMargin(0);
    QFont base = look.base;
    base.setPixelSize(markdownBasePx(look.base));
    doc.setDefaultFont(base);
    return Builder(doc, look).run(blocks);
}
