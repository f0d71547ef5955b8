/*
 * Computes the height of a mail row, the rectangles of its parts, and the action that a point
 * inside it triggers. Line heights come from the fonts through rowLines; the same RowLines must
 * then go to mailRowHeight and layoutMailRow, which stack the same lines separately and would
 * otherwise disagree. rowActionAt reads the finished geometry instead of working positions out
 * again. Nothing is kept between calls.
 */
#include "ui/list/mail_row_layout.h"

#include "ui/theme/theme.h"

using namespace rowmetrics;

namespace {

// The line of a chip's or group header's label at the type scale's size.
constexpr int kLabelLine = 15;

} // namespace

RowLines rowLines(const QFont &body, const QFont &small, const QFont &label)
{
    RowLines lines;
    lines.sender = heightForText(body, kSenderLine, kSenderLine);
    lines.subject = heightForText(body, kSubjectLine, kSubjectLine);
    lines.place = heightForText(small, kPlaceLine, kPlaceLine);
    lines.preview = heightForText(small, kPreviewLine, kPreviewLine);
    // A chip and a group header are taller than their text, so the box height and the label's line
    // differ here, while the text lines pass one number twice.
    lines.chip = heightForText(label, kChipHeight, kLabelLine);
    lines.compact = heightForText(body, kSlotCompact, kSlotCompact);
    lines.group = heightForText(label, kGroupHeight, kLabelLine);
    return lines;
}

// Must add up what layoutMailRow stacks, or the last part leaves the row. With the default lines,
// a searched comfortable row with preview and chips takes 20 + 40 + 18 + 34 + 28 = 140; its chips
// end at 130, above the bottom padding.
int mailRowHeight(const MailRow &row, bool compact, bool searching, const RowLines &lines)
{
    if (compact)
        return kPadCompact * 2 + lines.compact;
    int height = kPadComfortable * 2 + lines.sender + lines.subject;
    if (searching)
        height += lines.place;
    if (!row.preview.isEmpty())
        height += 2 * lines.preview;
    if (row.hasChips())
        height += kChipsTop + lines.chip;
    return height;
}

QList<RowAction> hoverActions()
{
    return {RowAction::toggleRead, RowAction::toggleFlag, RowAction::trash};
}

RowGeometry layoutMailRow(const QRect &rect, const MailRow &row, const RowState &state, int dateWidth, const RowLines &lines)
{
    RowGeometry g;
    const int slotSize = state.compact ? kSlotCompact : kSlotComfortable;
    const int padV = state.compact ? kPadCompact : kPadComfortable;
    const int gap = state.compact ? kGapCompact : kGapComfortable;
    const int left = rect.left() + kPadH;
    const int right = rect.right() - kPadH;
    g.slot = QRect(left, rect.top() + padV, slotSize, slotSize);
    g.checkbox = QRect(0, 0, kCheckbox, kCheckbox);
    g.checkbox.moveCenter(g.slot.center());

    // The trailing group is laid out from the right on the first line.
    const int lineTop = rect.top() + padV;
    const int lineHeight = state.compact ? lines.compact : lines.sender;
    const int lineMid = lineTop + lineHeight / 2;
    // QRect::right() is the last pixel inside, so one is added to get an exclusive edge. In a row
    // 400 wide from x 0, right is 389 and a date 40 wide covers 350 to 389.
    int trailingLeft = right + 1;
    if (state.hovered) {
        const QList<RowAction> actions = hoverActions();
        for (qsizetype i = actions.size() - 1; i >= 0; --i) {
            QRect button(trailingLeft - kAction, lineMid - kAction / 2, kAction, kAction);
            // Walking backwards and prepending keeps the list in screen order, so index i here is
            // index i of hoverActions(), which rowActionAt relies on.
            g.actions.prepend(button);
            trailingLeft = button.left() - kActionGap;
        }
    } else {
        g.date = QRect(trailingLeft - dateWidth, lineTop, dateWidth, lineHeight);
        trailingLeft = g.date.left() - kDateGap;
        const QList<RowMark> marks = rowMarks(row);
        for (qsizetype i = marks.size() - 1; i >= 0; --i) {
            const int size = marks[i] == RowMark::important ? 15 : 14;
            QRect mark(trailingLeft - size, lineMid - size / 2, size, size);
            g.marks.prepend(mark);
            trailingLeft = mark.left() - kMarkGap;
        }
    }
    const int textLeft = g.slot.right() + 1 + gap;
    const int textRight = trailingLeft - gap; // room between the texts and the trailing group

    if (state.compact) {
        // The compact sender has a fixed width, so subjects line up from row to row; in a narrow
        // row only the subject shrinks, down to zero.
        g.sender = QRect(textLeft, lineTop, kSenderCompact, lineHeight);
        const int subjectLeft = g.sender.right() + 1 + gap;
        g.subject = QRect(subjectLeft, lineTop, qMax(0, textRight - subjectLeft), lineHeight);
        return g;
    }
    g.sender = QRect(textLeft, lineTop, qMax(0, textRight - textLeft), lines.sender);
    // Lines below the first run under the trailing group to the right padding, so hovering changes
    // the sender's width but not theirs.
    const int width = qMax(0, right - textLeft + 1);
    int y = lineTop + lines.sender;
    if (state.searching) {
        g.place = QRect(textLeft, y, width, lines.place);
        y += lines.place;
    }
    g.subject = QRect(textLeft, y, width, lines.subject);
    y += lines.subject;
    if (!row.preview.isEmpty()) {
        g.preview = QRect(textLeft, y, width, 2 * lines.preview);
        y += 2 * lines.preview;
    }
    if (row.hasChips())
        g.chips = QRect(textLeft, y + kChipsTop, width, lines.chip);
    return g;
}

RowAction rowActionAt(const RowGeometry &geometry, const RowState &state, const QPoint &pos)
{
    if (state.hovered) {
        const QList<RowAction> actions = hoverActions();
        // Both sizes are checked because geometry laid out for an unhovered row has no action
        // rectangles, even if state says hovered.
        for (qsizetype i = 0; i < geometry.actions.size() && i < actions.size(); ++i)
            if (geometry.actions[i].contains(pos))
                return actions[i];
    }
    if (state.showsCheckbox && geometry.slot.contains(pos))
        return RowAction::checkbox;
    return RowAction::open;
}
