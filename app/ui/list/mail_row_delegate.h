#pragma once
#include "core/export.h"
#include "ui/list/mail_row_layout.h"
#include "ui/theme/sender_avatar.h"
#include "ui/widgets/laid_out_line.h"

#include <QCache>
#include <QDate>
#include <QFont>
#include <QFontMetrics>
#include <QStyledItemDelegate>

class MailListModel;

// Paints every row of the message list, group labels and mails in both densities: the marks,
// chips, hover actions and the checkbox. What it paints comes from the model; it keeps the texts
// of the rows painted last laid out (elided and shaped), each until its text, width or font
// changes, so that a repaint does not lay out every visible row again.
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
    // The preview's two lines: the first broken at a word, the rest cut with an ellipsis.
    struct PreviewLines {
        QString source;
        int width = -1;
        int indent = -1;
        QString first;
        QString rest;
        LaidOutLine firstLine;
        LaidOutLine restLine;
    };
    // What one mail row paints, laid out.
    struct MailTexts {
        KeptAvatar avatar;
        ElidedLine sender;
        ElidedLine place;
        ElidedLine subject;
        PreviewLines preview;
        qint64 dateOf = 0;
        QDate dateToday;
        QString date;
        int dateWidth = 0;
        LaidOutLine dateLine;
    };
    // The laid-out texts of a mail row, its date text brought up to today.
    MailTexts &textsOf(const MailRow &row) const;
    RowGeometry geometry(const QRect &rect, const MailListModel &model, int row, bool hovered, const MailTexts &texts) const;
    void paintGroup(QPainter &painter, const QRect &rect, const QString &label, const QWidget *widget) const;
    void paintMail(QPainter &painter, const QStyleOptionViewItem &option, const MailListModel &model, int row) const;
    void paintPreview(QPainter &painter, const QRect &rect, const QString &text, bool ai, const QWidget *widget,
                      PreviewLines &lines) const;

    QFont groupFont_;
    QFont smallFont_;
    QFontMetrics smallMetrics_;
    RowLines lines_; // from the fonts above and the theme's body font
    // Mail rows by id, group labels by their text; a few screens of rows.
    mutable QCache<qint64, MailTexts> mailTexts_;
    mutable QCache<QString, ElidedLine> groupTexts_;
};
