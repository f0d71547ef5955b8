#pragma once
#include "core/export.h"

#include <QWidget>

class QVariantAnimation;

// A small turning arc in the theme's primary colour, for work that has no progress to show.
class TOLVI_EXPORT BusySpinner : public QWidget {
    Q_OBJECT
public:
    explicit BusySpinner(int size, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int size_;
    QVariantAnimation *turn_;
};
