#pragma once
#include "core/export.h"
#include "ui/list/mail_row_layout.h"

#include <QFont>
#include <QFontMetrics>
#include <QStyledItemDelegate>

class MailListModel;

// Paints every row of the message list, group labels and mails in both densities: the marks,
// chips, hover actions and the checkbox. Holds no data; what it paints comes from the model.
class TOLVI_EXPORT MailRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit MailRowDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The row's state and where its parts lie within rect (a mail row of model), hovered or not.
    RowState stateOf(const MailListModel &model, int row, bool hovered) const;
    RowGeometry geometry(const QRect &rect, const MailListModel &model, int row, bool hovered) const;

private:
    void paintGroup(QPainter &painter, const QRect &rect, const QString &label, const QWidget *widget) const;
    void paintMail(QPainter &painter, const QStyleOptionViewItem &option, const MailListModel &model, int row) const;
    void paintPreview(QPainter &painter, const QRect &rect, const QString &text, bool ai, const QWidget *widget) const;

    QFont groupFont_;
    QFont smallFont_;
    QFontMetrics smallMetrics_;
    RowLines lines_; // from the fonts above and the theme's body font
};
