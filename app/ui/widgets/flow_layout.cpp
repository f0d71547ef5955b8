/*
 * Arranges items in wrapping rows, with one routine, place(), doing both the measuring and the
 * moving. heightForWidth() runs it without applying and setGeometry() runs it to set positions, so
 * the promised height and the final rows come from the same arithmetic. The layout owns its listed
 * items until takeAt() hands one out.
 */
#include "ui/widgets/flow_layout.h"

#include <QWidget>
#include <algorithm>

FlowLayout::FlowLayout(QWidget *parent, int hSpacing, int vSpacing)
    : QLayout(parent), hSpacing_(hSpacing), vSpacing_(vSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // takeAt(0) returns null once the list is empty, which ends the loop; deleting a widget's item
    // does not delete the widget.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    items_.append(item);
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const
{
    return place(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem *item : items_)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const
{
    // One row of everything: what the layout would like with room enough.
    int width = 0;
    int height = 0;
    int shown = 0;
    for (const QLayoutItem *item : items_) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        width += hint.width() + (shown++ > 0 ? hSpacing_ : 0);
        height = std::max(height, hint.height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    place(rect, true);
}

int FlowLayout::place(const QRect &rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    bool any = false;
    // The row being filled, placed when it is full.
    QList<std::pair<QLayoutItem *, QRect>> row;
    // Items wait until their row is complete because centring needs the final rowHeight: a
    // 20-pixel item in a 30-pixel row moves down 5.
    const auto placeRow = [&] {
        if (apply)
            for (auto &[item, r] : row)
                item->setGeometry(centersRows_ ? r.translated(0, (rowHeight - r.height()) / 2) : r);
        row.clear();
    };
    for (QLayoutItem *item : items_) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // right() is x + width - 1, hence the + 1: an item ending exactly at the edge still fits.
        // With width 100, spacing 6 and three 40x20 items, x goes 0, 46, 92; 92 + 40 exceeds 100,
        // so the third starts at y 26 and the height is 46. A row's first item stays, however
        // wide.
        if (x > area.x() && x + hint.width() > area.right() + 1) {
            placeRow();
            x = area.x();
            y += rowHeight + vSpacing_;
            rowHeight = 0;
        }
        row.append({item, QRect(QPoint(x, y), QSize(std::min(hint.width(), area.width()), hint.height()))});
        x += hint.width() + hSpacing_;
        rowHeight = std::max(rowHeight, hint.height());
        any = true;
    }
    placeRow();
    const QMargins m = contentsMargins();
    return (any ? y + rowHeight - area.y() : 0) + m.top() + m.bottom();
}
