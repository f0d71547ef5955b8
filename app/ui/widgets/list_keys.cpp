/*
 * Works out where the keyboard moves in a list and applies the result to the view's selection
 * model. navigationTarget turns each key into a start row and a signed step, and selectableRowFrom
 * resolves these to a row that can be selected. It changes nothing in the view; showListSelection
 * does that separately, with the row and selection its caller passes.
 */
#include "ui/widgets/list_keys.h"

#include "ui/theme/theme.h"

#include <QListView>
#include <QPainter>
#include <algorithm>

namespace {

bool rowSelectable(const QAbstractItemModel &model, int row)
{
    return model.flags(model.index(row, 0)).testFlag(Qt::ItemIsSelectable);
}

} // namespace

int selectableRowFrom(const QAbstractItemModel &model, int from, int step)
{
    const int count = model.rowCount();
    if (count == 0 || step == 0)
        return -1;
    const int dir = step > 0 ? 1 : -1;
    // From -1 a step of 1 aims at row 0; from a count of 5 a step of -1 aims at row 4. If row 2 of
    // 5 steps down and rows 3 and 4 are not selectable, the first loop finds nothing and the
    // second starts back at row 2.
    const int target = std::clamp(from + step, 0, count - 1);
    for (int r = target; r >= 0 && r < count; r += dir)
        if (rowSelectable(model, r))
            return r;
    // Nothing further that way: the nearest one back towards where the move started.
    for (int r = target - dir; r >= 0 && r < count; r -= dir)
        if (rowSelectable(model, r))
            return r;
    return -1;
}

// An empty list or one without a selectable row gives -1 for a navigation key; nullopt is kept for
// other keys and a view without a model.
std::optional<int> navigationTarget(const QListView &view, int key)
{
    const QAbstractItemModel *model = view.model();
    if (!model)
        return std::nullopt;
    const int count = model->rowCount();
    const QModelIndex current = view.currentIndex();
    const int row = current.isValid() ? current.row() : -1;
    // With no current row every move starts before the first row.
    const auto page = [&](int dir) {
        if (row < 0)
            return selectableRowFrom(*model, -1, 1);
        const QRect at = view.visualRect(current);
        const int y = dir > 0 ? at.top() + view.viewport()->height() : at.bottom() - view.viewport()->height();
        const QModelIndex there = view.indexAt(QPoint(at.center().x(), y));
        // A point beyond the rows hits no index, so the move goes to the last or first row.
        const int to = there.isValid() ? there.row() : (dir > 0 ? count - 1 : 0);
        // A step of 0 would give -1, so a page that ends on the same row, such as one taller than
        // the viewport, still moves by one.
        return selectableRowFrom(*model, row, to == row ? dir : to - row);
    };
    switch (key) {
    case Qt::Key_Up: return row < 0 ? selectableRowFrom(*model, -1, 1) : selectableRowFrom(*model, row, -1);
    case Qt::Key_Down: return selectableRowFrom(*model, row, 1);
    case Qt::Key_Home: return selectableRowFrom(*model, -1, 1);
    case Qt::Key_End: return selectableRowFrom(*model, count, -1);
    case Qt::Key_PageUp: return page(-1);
    case Qt::Key_PageDown: return page(1);
    default: return std::nullopt;
    }
}

void showListSelection(QListView &view, int row, const QList<int> &rows)
{
    QItemSelectionModel *selection = view.selectionModel();
    const QAbstractItemModel *model = view.model();
    if (!selection || !model)
        return;
    QItemSelection wanted;
    for (int r : rows)
        if (r >= 0 && r < model->rowCount())
            wanted.select(model->index(r, 0), model->index(r, 0));
    // Both parts are compared first, so an unchanged state causes no selection signals.
    if (selection->selection() != wanted)
        selection->select(wanted, QItemSelectionModel::ClearAndSelect);
    const QModelIndex current = row >= 0 ? model->index(row, 0) : QModelIndex();
    // NoUpdate keeps the selection just made; the current row may lie outside it.
    if (selection->currentIndex() != current)
        selection->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
}

void paintKeyboardCursor(QPainter &painter, const QRectF &rect, const Theme &theme, qreal radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme.colors.primary, 2));
    painter.setBrush(Qt::NoBrush);
    // The pen is 2 wide and centred on its path, so an inset of 2 puts the ring between 1 and 3
    // inside rect.
    painter.drawRoundedRect(rect.adjusted(2, 2, -2, -2), radius, radius);
    painter.restore();
}
