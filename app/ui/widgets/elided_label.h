#pragma once
#include "core/export.h"

#include <QWidget>

// One line of plain text, cut with an ellipsis when it does not fit (a QLabel would grow the
// layout or clip). Outside text is never read as markup.
class TOLVI_EXPORT ElidedLabel : public QWidget {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    void setText(const QString &text);
    const QString &text() const { return text_; }
    // The text as painted at the label's width: whole, or cut with an ellipsis.
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString text_;
};
