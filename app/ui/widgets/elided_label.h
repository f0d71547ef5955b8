#pragma once
#include "core/export.h"

#include <QStringList>
#include <QWidget>

// One line of plain text, cut with an ellipsis when it does not fit (a QLabel would grow the
// layout or clip); or up to a given number of lines, wrapped at word boundaries, the last one
// cut. Outside text is never read as markup.
class TOLVI_EXPORT ElidedLabel : public QWidget {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    void setText(const QString &text);
    const QString &text() const { return text_; }
    // At most this many lines (1 unless set); the label is that many lines high.
    void setMaximumLines(int lines);
    // The text as painted at the label's width: whole, or cut with an ellipsis; its lines
    // joined with "\n".
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList shownLines() const;

    QString text_;
    int lines_ = 1;
};
