/*
 * Keeps the rows of the message list together with a map from mail id to row, and turns new rows,
 * flags, checks and selection into model signals. setRows tries a keyed update first and falls
 * back to resetRows; both paths end with the map rebuilt. Checks and selection are held as mail
 * ids, not row numbers, so they survive row changes, and changedMail looks up the current row when
 * one has to be repainted.
 */
#include "ui/list/mail_list_model.h"

#include "ui/theme/dates.h"

#include <QHash>
#include <algorithm>
#include <utility>

int MailListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant MailListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const ListRow &row = rows_.at(index.row());
    switch (role) {
    case KindRole: return int(row.isGroup() ? Kind::group : Kind::mail);
    case MailIdRole: return row.isGroup() ? QVariant() : QVariant(row.mail.id);
    case KeyRole: return row.key();
    case Qt::DisplayRole: return row.isGroup() ? row.group : row.mail.subject;
    case Qt::AccessibleTextRole:
        if (row.isGroup())
            return row.group;
        return QStringList{row.mail.sender, row.mail.subject, shortDate(QDateTime::fromMSecsSinceEpoch(row.mail.date))}.join(QStringLiteral(", "));
    default: return {};
    }
}

Qt::ItemFlags MailListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= rows_.size() || rows_.at(index.row()).isGroup())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

QList<qint64> MailListModel::mailsBetween(int from, int to) const
{
    QList<qint64> ids;
    if (from > to)
        std::swap(from, to);
    // Ends outside the list are clamped: -1 to 2 gives the mails of rows 0, 1 and 2, and the
    // reversed pair gives the same.
    for (int r = std::max(from, 0); r <= to && r < rows_.size(); ++r)
        if (!rows_[r].isGroup())
            ids << rows_[r].mail.id;
    return ids;
}

int MailListModel::rowOfMail(qint64 id) const
{
    return rowOfMail_.value(id, -1);
}

void MailListModel::resetRows(QList<ListRow> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    rowOfMail_.clear();
    for (int i = 0; i < rows_.size(); ++i)
        if (!rows_[i].isGroup())
            rowOfMail_.insert(rows_[i].mail.id, i);
    endResetModel();
}

void MailListModel::setRows(QList<ListRow> rows)
{
    // With one side empty there is nothing to match by key, so the model resets; two empty lists
    // send no signal.
    if (rows_.isEmpty() || rows.isEmpty()) {
        if (!rows_.isEmpty() || !rows.isEmpty())
            resetRows(std::move(rows));
        return;
    }
    // A move of mails costs a reset (rare: a date edited).
    if (!updateKeyed(rows_, rows, [](const ListRow &row) { return row.key(); })) {
        resetRows(std::move(rows));
        return;
    }

    // Rebuilt whole, because one insertion or removal shifts what lies below: after a new mail at
    // row 1, the mail that was there is at row 2.
    rowOfMail_.clear();
    for (int r = 0; r < rows_.size(); ++r)
        if (!rows_[r].isGroup())
            rowOfMail_.insert(rows_[r].mail.id, r);
}

void MailListModel::changedRow(int row)
{
    // rowOfMail gives -1 for an unlisted mail, which ends here, so checked and selected ids may
    // lie outside the list.
    if (row < 0 || row >= rows_.size())
        return;
    const QModelIndex at = index(row);
    Q_EMIT dataChanged(at, at);
}

void MailListModel::changedMail(qint64 id)
{
    changedRow(rowOfMail(id));
}

void MailListModel::setCompact(bool compact)
{
    if (compact_ == compact)
        return;
    // The flag flips between the two signals, so a view that lays out again on layoutChanged reads
    // the new value.
    Q_EMIT layoutAboutToBeChanged();
    compact_ = compact;
    Q_EMIT layoutChanged();
}

void MailListModel::setSearching(bool searching)
{
    if (searching_ == searching)
        return;
    Q_EMIT layoutAboutToBeChanged();
    searching_ = searching;
    Q_EMIT layoutChanged();
}

void MailListModel::setChecked(QSet<qint64> checked)
{
    if (checked == checked_)
        return;
    const bool modeChanges = checked.isEmpty() != checked_.isEmpty();
    // The new set is stored before a signal goes out, as isChecked answers from it. Going from {}
    // to {7} refreshes the whole list; from {7} to {7, 9}, just the row of 9.
    const QSet<qint64> old = std::exchange(checked_, std::move(checked));
    if (modeChanges && !rows_.isEmpty()) {
        // Every row's leading slot turns into a checkbox or back.
        Q_EMIT dataChanged(index(0), index(int(rows_.size()) - 1));
        return;
    }
    for (qint64 id : old)
        if (!checked_.contains(id))
            changedMail(id);
    for (qint64 id : std::as_const(checked_))
        if (!old.contains(id))
            changedMail(id);
}

void MailListModel::setSelected(std::optional<qint64> id)
{
    if (id == selected_)
        return;
    const std::optional<qint64> old = selected_;
    // Stored before either signal, so that the old row no longer reads as selected when it is
    // repainted.
    selected_ = id;
    if (old)
        changedMail(*old);
    if (id)
        changedMail(*id);
}
