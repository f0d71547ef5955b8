#pragma once
#include "core/export.h"

#include <QFont>
#include <QStyledItemDelegate>

// Paints one palette row of the one height: the icon, the title in semi-bold and the detail
// after it in a smaller muted style on one elided line, and on the right the shortcut as a key
// cap or the group as muted text. The selected row is highlighted and its icon takes the accent.
class TOLVI_EXPORT PaletteDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 48; // at the type scale's sizes

    explicit PaletteDelegate(QObject *parent = nullptr);

    // The height of every row: kRowHeight, taller when the title's font needs it.
    static int rowHeight();

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QFont titleFont_;
    QFont detailFont_;
    QFont trailingFont_;
};
