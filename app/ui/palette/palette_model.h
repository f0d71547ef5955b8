#pragma once
#include "core/export.h"
#include "ui/palette/palette_item.h"

#include <QAbstractListModel>

// The palette's shown entries as a list model: the title as display text, the detail, the
// shortcut, the group and the icon name. Every rebuild replaces the rows.
class TOLVI_EXPORT PaletteModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { DetailRole = Qt::UserRole + 1, ShortcutRole, GroupRole, IconRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    const PaletteItem &itemAt(int row) const { return items_.at(row); }
    void setItems(QList<PaletteItem> items);

private:
    QList<PaletteItem> items_;
};
