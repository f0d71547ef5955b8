#pragma once
#include "core/export.h"

#include <QList>
#include <optional>

class QAbstractItemModel;
class QListView;
class QPainter;
class QRectF;
struct Theme;

// Keyboard movement shared by the window's lists (message list, sidebar): rows without
// Qt::ItemIsSelectable (group labels, section headings) are passed over.

// The selectable row a move of step rows from row from lands on: the first selectable one at
// or beyond from + step (held inside the list) in the direction of the step, else the nearest
// one back towards from; from itself when nothing selectable lies that way. from may be -1 or
// the row count (Home and End are a step from there). -1 when no row is selectable.
TOLVI_EXPORT int selectableRowFrom(const QAbstractItemModel &model, int from, int step);

// The row a navigation key (Up, Down, Home, End, Page Up, Page Down) moves the view's current
// row to; a page is the viewport's height. nullopt for any other key.
TOLVI_EXPORT std::optional<int> navigationTarget(const QListView &view, int key);

// Makes row the view's current row and rows its selection, without scrolling past the rows in
// view when row is already shown; row -1 clears the current row.
TOLVI_EXPORT void showListSelection(QListView &view, int row, const QList<int> &rows);

// The keyboard cursor on a row of a focused list that its selection does not already mark: a
// ring just inside rect in the theme's primary colour.
TOLVI_EXPORT void paintKeyboardCursor(QPainter &painter, const QRectF &rect, const Theme &theme, qreal radius);
