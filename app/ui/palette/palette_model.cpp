/*
 * Serves a flat list of palette entries by role and replaces it only as a whole.
 */
#include "ui/palette/palette_model.h"

int PaletteModel::rowCount(const QModelIndex &parent) const
{
    // Only the invalid root index has rows; an entry has no children.
    return parent.isValid() ? 0 : int(items_.size());
}

QVariant PaletteModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= items_.size())
        return {};
    const PaletteItem &item = items_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return item.title;
    case DetailRole:
        return item.detail;
    case ShortcutRole:
        return item.shortcut;
    case GroupRole:
        return item.group;
    case IconRole:
        return item.icon;
    default:
        return {};
    }
}

void PaletteModel::setItems(QList<PaletteItem> items)
{
    // The swap must sit inside the reset, so attached views drop their old indexes and read the
    // rows anew.
    beginResetModel();
    items_ = std::move(items);
    endResetModel();
}
