#pragma once
#include "core/export.h"

#include <QFont>
#include <QList>
#include <QStyledItemDelegate>

// A control painted behind a person's texts: a button that does something of its own, or only
// an icon that shows what the row does.
struct PersonRowButton {
    QString key;  // the part's name, reported by partAt; empty for an icon only
    QString tip;  // its tooltip and accessible name
    QString icon;
};

// Paints a person of a PersonListModel as one row of one height: the tick in front (where the
// row has one), the round avatar, the title in semi-bold with a favourite's star behind it, the
// second line muted below it, and the row's buttons behind the texts; a heading in the account's
// colour. Hover and the selected row are tinted, with a divider between people where asked.
class TOLVI_EXPORT PersonRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static inline const QString kTickPart = QStringLiteral("tick");

    PersonRowDelegate(int avatarSize, QList<PersonRowButton> buttons, QObject *parent = nullptr);

    void setDividers(bool on) { dividers_ = on; }
    // The height of every row, from the fonts' metrics.
    int rowHeight() const;
    // Where a part (kTickPart or a button's key) lies in a row of the rect given; empty when the
    // row has no such part.
    QRect partRect(const QRect &row, const QModelIndex &index, const QString &part) const;
    // The part under pos in the row, or empty for the rest of the row.
    QString partAt(const QRect &row, const QModelIndex &index, const QPoint &pos) const;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option, const QModelIndex &index) override;

private:
    QRect buttonRect(const QRect &row, int at) const;
    QRect tickRect(const QRect &row) const;

    int avatarSize_;
    QList<PersonRowButton> buttons_;
    bool dividers_ = false;
    QFont titleFont_;
    QFont secondFont_;
    QFont headingFont_;
};
