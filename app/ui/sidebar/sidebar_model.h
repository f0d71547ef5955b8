#pragma once
#include "core/export.h"
#include "ui/sidebar/sidebar_view_model.h"
#include "ui/widgets/keyed_list_model.h"

// The sidebar's rows as one list model. A reload changes what it must and no more: rows whose
// content differs are reported changed, new rows are inserted and gone ones removed in runs; only
// a reordering of the rows kept (accounts reordered) resets the model. Headings are neither
// enabled nor selectable.
class TOLVI_EXPORT SidebarModel : public KeyedListModel {
    Q_OBJECT
public:
    enum Role { KindRole = Qt::UserRole + 1, KeyRole };

    using KeyedListModel::KeyedListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    const SidebarRow &rowAt(int row) const { return rows_.at(row); }
    const QList<SidebarRow> &rows() const { return rows_; }
    // The row with that key; -1 when there is none.
    int rowOfKey(const QString &key) const;
    // The row shown as selected (the list's source); -1 when none is.
    int selectedRow() const;

    void setRows(QList<SidebarRow> rows);

private:
    QList<SidebarRow> rows_;
};
