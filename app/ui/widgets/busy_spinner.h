#pragma once
#include "core/export.h"

#include <QColor>
#include <QWidget>
#include <optional>

class QVariantAnimation;

// A small ring in the theme's primary colour: a turning arc for work that has no progress to
// show, or, once a value is set, a still ring filled clockwise from the top to that fraction.
class TOLVI_EXPORT BusySpinner : public QWidget {
    Q_OBJECT
public:
    explicit BusySpinner(int size, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {size_, size_}; }

    // A fraction 0..1 (clamped) shows a determinate ring; none turns again.
    void setValue(std::optional<double> value);
    const std::optional<double> &value() const { return value_; }
    // Whether the arc turns now (shown and without a value).
    bool turning() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void runOrStop();

    int size_;
    QVariantAnimation *turn_;
    std::optional<double> value_;
};
