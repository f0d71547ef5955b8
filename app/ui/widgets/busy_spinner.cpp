#include "ui/widgets/busy_spinner.h"

#include "ui/theme/theme.h"

#include <QPainter>
#include <QVariantAnimation>

BusySpinner::BusySpinner(int size, QWidget *parent) : QWidget(parent), size_(size), turn_(new QVariantAnimation(this))
{
    setFixedSize(size, size);
    turn_->setStartValue(0);
    turn_->setEndValue(360);
    turn_->setDuration(900);
    turn_->setLoopCount(-1);
    connect(turn_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void BusySpinner::showEvent(QShowEvent *)
{
    turn_->start();
}

void BusySpinner::hideEvent(QHideEvent *)
{
    turn_->stop();
}

void BusySpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal pen = qMax(1.5, size_ / 8.0);
    QPen arc(themeOf(this).colors.primary, pen, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(arc);
    const QRectF box = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    painter.drawArc(box, -turn_->currentValue().toInt() * 16, 270 * 16);
}
