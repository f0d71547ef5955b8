#pragma once
#include "core/export.h"
#include "ui/list/mail_list_rows.h"
#include "ui/widgets/keyed_list_model.h"

#include <QSet>

// The message list as one list model of group labels and mails, with the per-row state the
// delegate paints (checked, open) and the list-wide flags (density, search, check mode). Group
// labels are neither enabled nor selectable. Every change reaches the view as the narrowest
// signal: a reload of the same list changes only the rows whose content differs, new and removed
// mails are inserted and removed in runs; only a reordering of mails resets the model.
class TOLVI_EXPORT MailListModel : public KeyedListModel {
    Q_OBJECT
public:
    enum Role { KindRole = Qt::UserRole + 1, MailIdRole, KeyRole };
    enum class Kind { group, mail };

    using KeyedListModel::KeyedListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    const ListRow &rowAt(int row) const { return rows_.at(row); }
    const QList<ListRow> &rows() const { return rows_; }
    // The row of a mail; -1 when it is not listed.
    int rowOfMail(qint64 id) const;

    void setRows(QList<ListRow> rows);

    bool compact() const { return compact_; }
    bool searching() const { return searching_; }
    bool anyChecked() const { return !checked_.isEmpty(); }
    bool isChecked(qint64 id) const { return checked_.contains(id); }
    bool isSelected(qint64 id) const { return selected_ && *selected_ == id; }

    // The density changes every row's height: a layout change.
    void setCompact(bool compact);
    void setSearching(bool searching);
    void setChecked(QSet<qint64> checked);
    void setSelected(std::optional<qint64> id);
    std::optional<qint64> selected() const { return selected_; }
    // The mail ids of rows from..to (either order, both included), group labels left out.
    QList<qint64> mailsBetween(int from, int to) const;

private:
    void changedRow(int row);
    void changedMail(qint64 id);
    void resetRows(QList<ListRow> rows);

    QList<ListRow> rows_;
    QHash<qint64, int> rowOfMail_;
    bool compact_ = false;
    bool searching_ = false;
    QSet<qint64> checked_;
    std::optional<qint64> selected_;
};
