#pragma once

#include "core/export.h"

#include <QLayout>
#include <QList>

// Lays its items out in rows from left to right, wrapping onto a new row when the next item does
// not fit the width (chips of the insight card, attachment chips). Its height follows its width.
class TOLVI_EXPORT FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget *parent = nullptr, int hSpacing = 6, int vSpacing = 6);
    ~FlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;
    // Items of one row centred on the row's height (off: at its top).
    void setCentersRows(bool centers) { centersRows_ = centers; }

private:
    // Places the items within rect (only measures when apply is false); the height used.
    int place(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> items_;
    int hSpacing_;
    int vSpacing_;
    bool centersRows_ = false;
};
