#include "ui/sidebar/sidebar_model.h"

#include <utility>

int SidebarModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant SidebarModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const SidebarRow &row = rows_.at(index.row());
    switch (role) {
    case KindRole: return int(row.kind);
    case KeyRole: return row.key;
    case Qt::DisplayRole: return row.label;
    case Qt::AccessibleTextRole:
        if (row.count > 0)
            return QStringLiteral("%1, %2").arg(row.label).arg(row.count);
        return row.label;
    default: return {};
    }
}

Qt::ItemFlags SidebarModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= rows_.size() || !rows_.at(index.row()).clickable())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

int SidebarModel::selectedRow() const
{
    for (int i = 0; i < rows_.size(); ++i)
        if (rows_[i].selected)
            return i;
    return -1;
}

int SidebarModel::rowOfKey(const QString &key) const
{
    for (int i = 0; i < rows_.size(); ++i)
        if (rows_[i].key == key)
            return i;
    return -1;
}

void SidebarModel::setRows(QList<SidebarRow> rows)
{
    if (updateKeyed(rows_, rows, [](const SidebarRow &row) { return row.key; }))
        return;
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}
