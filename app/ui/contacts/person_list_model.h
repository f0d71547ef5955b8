#pragma once
#include "core/export.h"

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QString>
#include <optional>

// One row of a list of people: a person, or a heading between groups of them.
struct PersonItem {
    QString key;        // names the row, unique in its list ("contact-row:" and the address)
    QString avatarName; // the avatar's initials and colour come from it
    QString title;
    QString second;     // muted, left out when empty
    QString tip;        // what a click on the row does
    bool favorite = false;
    std::optional<bool> ticked; // the picker's tick; none where a row has no tick
    bool heading = false;       // a heading in the account's colour, not a person
    QColor headingColor;
    bool operator==(const PersonItem &) const = default;
};

// The people of one list for a QListView with a PersonRowDelegate. A new set of rows with the
// same keys in the same order only updates the rows that changed, so the view keeps its current
// row, its scroll position and its focus; any other set resets the model, and the row of the
// same key becomes current again.
class TOLVI_EXPORT PersonListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        KeyRole = Qt::UserRole + 1,
        AvatarRole,
        SecondRole,
        FavoriteRole,
        HeadingRole,
        HeadingColorRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void setItems(QList<PersonItem> items);
    const QList<PersonItem> &items() const { return items_; }
    const PersonItem &item(int row) const { return items_.at(row); }
    int rowOf(const QString &key) const;

private:
    QList<PersonItem> items_;
};
