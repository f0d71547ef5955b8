/*
 * Paints a ring as an endlessly turning arc or as a filled fraction, driven by one looping
 * animation whose value is the arc's angle in degrees. Each change of that value asks for a
 * repaint, and painting reads the angle back from the animation. Showing, hiding and setValue()
 * start or stop it, so a hidden or determinate ring causes no animation ticks.
 */
#include "ui/widgets/busy_spinner.h"

#include "ui/screen_timings.h"
#include "ui/theme/theme.h"

#include <QPainter>
#include <QVariantAnimation>
#include <algorithm>

BusySpinner::BusySpinner(int size, QWidget *parent) : QWidget(parent), size_(size), turn_(new QVariantAnimation(this))
{
    setFixedSize(size, size);
    turn_->setStartValue(0);
    turn_->setEndValue(360);
    turn_->setDuration(int(ScreenTimings::current().spinnerTurn.count()));
    turn_->setLoopCount(-1);
    connect(turn_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void BusySpinner::setValue(std::optional<double> value)
{
    if (value)
        value = std::clamp(*value, 0.0, 1.0);
    // Compared after clamping, so 1.5 following 1.0 changes nothing.
    if (value == value_)
        return;
    value_ = value;
    runOrStop();
    update();
}

bool BusySpinner::turning() const
{
    return turn_->state() == QAbstractAnimation::Running;
}

void BusySpinner::runOrStop()
{
    if (isVisible() && !value_) {
        if (!turning())
            turn_->start();
    } else {
        turn_->stop();
    }
}

void BusySpinner::showEvent(QShowEvent *)
{
    runOrStop();
}

void BusySpinner::hideEvent(QHideEvent *)
{
    turn_->stop();
}

void BusySpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = themeOf(this).colors.primary;
    const qreal pen = qMax(1.5, size_ / 8.0);
    const QRectF box = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    if (value_) {
        // The track, then the part done from twelve o'clock clockwise.
        painter.setPen(QPen(Theme::alpha(primary, 0.22), pen));
        painter.drawEllipse(box);
        painter.setPen(QPen(primary, pen, Qt::SolidLine, Qt::FlatCap));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock: 90
        // * 16 is the top and a negative span runs clockwise, so 0.25 gives -1440, a quarter turn.
        painter.drawArc(box, 90 * 16, -qRound(*value_ * 360 * 16));
        return;
    }
    painter.setPen(QPen(primary, pen, Qt::SolidLine, Qt::RoundCap));
    // Three quarters of a ring; negating the angle moves its start clockwise as the value grows.
    painter.drawArc(box, -turn_->currentValue().toInt() * 16, 270 * 16);
}
