#include "ui/sidebar/sidebar_model.h"

#include <QHash>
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

int SidebarModel::rowOfKey(const QString &key) const
{
    for (int i = 0; i < rows_.size(); ++i)
        if (rows_[i].key == key)
            return i;
    return -1;
}

void SidebarModel::setRows(QList<SidebarRow> rows)
{
    QHash<QString, int> wanted;
    wanted.reserve(rows.size());
    for (int i = 0; i < rows.size(); ++i)
        wanted.insert(rows[i].key, i);

    // The rows kept must keep their order; anything else is a reset.
    int lastWanted = -1;
    for (const SidebarRow &row : std::as_const(rows_)) {
        const int at = wanted.value(row.key, -1);
        if (at < 0)
            continue;
        if (at < lastWanted) {
            beginResetModel();
            rows_ = std::move(rows);
            endResetModel();
            return;
        }
        lastWanted = at;
    }

    // Removals, from the end so the indexes before stay valid, in runs.
    for (int i = int(rows_.size()) - 1; i >= 0;) {
        if (wanted.contains(rows_[i].key)) {
            --i;
            continue;
        }
        int first = i;
        while (first > 0 && !wanted.contains(rows_[first - 1].key))
            --first;
        beginRemoveRows({}, first, i);
        rows_.remove(first, i - first + 1);
        endRemoveRows();
        i = first - 1;
    }

    // Insertions in runs and changes of the rows kept, walking both lists together.
    int i = 0;
    for (int j = 0; j < rows.size();) {
        if (i < rows_.size() && rows_[i].key == rows[j].key) {
            if (!(rows_[i] == rows[j])) {
                rows_[i] = rows[j];
                const QModelIndex at = index(i);
                Q_EMIT dataChanged(at, at);
            }
            ++i;
            ++j;
            continue;
        }
        int end = j;
        const QString nextKept = i < rows_.size() ? rows_[i].key : QString();
        while (end < rows.size() && rows[end].key != nextKept)
            ++end;
        beginInsertRows({}, i, i + (end - j) - 1);
        for (int k = j; k < end; ++k)
            rows_.insert(i + (k - j), rows[k]);
        endInsertRows();
        i += end - j;
        j = end;
    }
}
