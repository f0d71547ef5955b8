/*
 * Serves a flat list of PersonItem rows to a view through roles. setItems() compares the keys of
 * the old and new rows: the same keys in the same order lead to updates of single rows, anything
 * else to a full reset. Views that want to find a row again after a reset look it up by key with
 * rowOf().
 */
#include "ui/contacts/person_list_model.h"

#include <algorithm>

int PersonListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(items_.size());
}

QVariant PersonListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= items_.size())
        return {};
    const PersonItem &item = items_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return item.title;
    case Qt::AccessibleDescriptionRole:
        return item.second;
    case Qt::ToolTipRole:
        return item.tip.isEmpty() ? QVariant() : QVariant(item.tip);
    case Qt::CheckStateRole:
        // An invalid variant means the row has no tick at all, which differs from an unticked one.
        return item.ticked ? QVariant(*item.ticked ? Qt::Checked : Qt::Unchecked) : QVariant();
    case KeyRole:
        return item.key;
    case AvatarRole:
        return item.avatarName;
    case SecondRole:
        return item.second;
    case FavoriteRole:
        return item.favorite;
    case HeadingRole:
        return item.heading;
    case HeadingColorRole:
        return item.headingColor;
    default:
        return {};
    }
}

Qt::ItemFlags PersonListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= items_.size() || items_.at(index.row()).heading)
        return Qt::NoItemFlags; // headings are passed over by the arrow keys and clicks
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void PersonListModel::setItems(QList<PersonItem> items)
{
    // Lists of different length compare as unequal here. With rows a, b, c, a new title for b
    // emits one dataChanged for row 1, while the order a, c, b resets the model.
    const bool sameRows = std::equal(items.begin(), items.end(), items_.begin(), items_.end(),
                                     [](const PersonItem &a, const PersonItem &b) { return a.key == b.key; });
    if (sameRows) {
        for (int row = 0; row < items.size(); ++row) {
            if (items_.at(row) == items.at(row))
                continue;
            items_[row] = std::move(items[row]);
            Q_EMIT dataChanged(index(row), index(row));
        }
        return;
    }
    beginResetModel();
    items_ = std::move(items);
    endResetModel();
}

int PersonListModel::rowOf(const QString &key) const
{
    for (int row = 0; row < items_.size(); ++row) {
        if (items_.at(row).key == key)
            return row;
    }
    return -1;
}
