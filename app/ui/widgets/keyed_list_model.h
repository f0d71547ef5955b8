#pragma once
#include "core/export.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>

// A list model whose rows carry stable keys, updated by the narrowest signals: rows whose
// content differs are reported changed, new rows are inserted and gone ones removed in runs.
class TOLVI_EXPORT KeyedListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

protected:
    // Turns rows into next in place. Returns false, changing nothing, when the rows kept would
    // change their order: the caller resets the model instead.
    template <typename Row, typename KeyOf>
    bool updateKeyed(QList<Row> &rows, const QList<Row> &next, KeyOf keyOf)
    {
        QHash<QString, int> wanted;
        wanted.reserve(next.size());
        for (int i = 0; i < next.size(); ++i)
            wanted.insert(keyOf(next[i]), i);

        int lastWanted = -1;
        for (const Row &row : std::as_const(rows)) {
            const int at = wanted.value(keyOf(row), -1);
            if (at < 0)
                continue;
            if (at < lastWanted)
                return false;
            lastWanted = at;
        }

        // Removals, from the end so the indexes before stay valid, in runs.
        for (int i = int(rows.size()) - 1; i >= 0;) {
            if (wanted.contains(keyOf(rows[i]))) {
                --i;
                continue;
            }
            int first = i;
            while (first > 0 && !wanted.contains(keyOf(rows[first - 1])))
                --first;
            beginRemoveRows({}, first, i);
            rows.remove(first, i - first + 1);
            endRemoveRows();
            i = first - 1;
        }

        // Insertions in runs and changes of the rows kept, walking both lists together.
        int i = 0;
        for (int j = 0; j < next.size();) {
            if (i < rows.size() && keyOf(rows[i]) == keyOf(next[j])) {
                if (!(rows[i] == next[j])) {
                    rows[i] = next[j];
                    const QModelIndex at = index(i);
                    Q_EMIT dataChanged(at, at);
                }
                ++i;
                ++j;
                continue;
            }
            int end = j;
            const QString nextKept = i < rows.size() ? keyOf(rows[i]) : QString();
            while (end < next.size() && keyOf(next[end]) != nextKept)
                ++end;
            beginInsertRows({}, i, i + (end - j) - 1);
            for (int k = j; k < end; ++k)
                rows.insert(i + (k - j), next[k]);
            endInsertRows();
            i += end - j;
            j = end;
        }
        return true;
    }
};
