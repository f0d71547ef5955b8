#pragma once
#include "core/export.h"

#include <QColor>
#include <QLabel>

// The narrow sender block's last line: the date and, in the account's colour, the account's
// title, joined by "  ·  " on one line where both fit the label's width, else the title on a
// line of its own without the separator.
class TOLVI_EXPORT SenderDateLine : public QLabel {
    Q_OBJECT
public:
    explicit SenderDateLine(QWidget *parent = nullptr);

    void setParts(const QString &date, const QString &account, const QColor &accountColor);
    // Whether date and account share one line at the present width.
    bool oneLine() const { return oneLine_; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    bool fitsOneLine(int width) const;
    void fit();

    QString date_;
    QString account_;
    QColor color_;
    bool oneLine_ = true;
};
