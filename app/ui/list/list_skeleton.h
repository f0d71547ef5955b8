#pragma once
#include "core/export.h"

#include <QWidget>

class QSequentialAnimationGroup;
class QVariantAnimation;

// Seven placeholder rows while the first sync fills an empty list; the whole list fades between
// 0.45 and 1.0 (1.1 s each way) for as long as it is shown.
class TOLVI_EXPORT ListSkeleton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRows = 7;

    explicit ListSkeleton(QWidget *parent = nullptr);
    qreal opacity() const;
    bool pulsing() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QSequentialAnimationGroup *pulse_;
    QVariantAnimation *fadeIn_;
    QVariantAnimation *fadeOut_;
};
