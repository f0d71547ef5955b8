/*
 * Paints placeholder rows whose opacity comes from a looping pair of animations. Showing the
 * widget starts the loop and hiding it stops it; a new animated value requests a repaint, and
 * paintEvent then asks opacity() for the value of the half that is running.
 */
#include "ui/list/list_skeleton.h"

#include "ui/screen_timings.h"
#include "ui/theme/theme.h"

#include <QPainter>
#include <QSequentialAnimationGroup>
#include <QVariantAnimation>

namespace {

constexpr int kCircle = 36;
constexpr int kRowHeight = 76;
constexpr int kPad = 10;

QVariantAnimation *fade(QObject *parent, double from, double to)
{
    auto *animation = new QVariantAnimation(parent);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(int(ScreenTimings::current().skeletonPulse.count()));
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    return animation;
}

} // namespace

// pulse_ is declared before the two fades, so it exists when they take it as parent. They play in
// the order they are added, up and then down, so the loop restarts at 0.45 without a jump.
ListSkeleton::ListSkeleton(QWidget *parent)
    : QWidget(parent), pulse_(new QSequentialAnimationGroup(this)), fadeIn_(fade(pulse_, 0.45, 1.0)),
      fadeOut_(fade(pulse_, 1.0, 0.45))
{
    setObjectName(QStringLiteral("mail-skeleton"));
    setAccessibleName(QStringLiteral("Mailler yükleniyor"));
    pulse_->addAnimation(fadeIn_);
    pulse_->addAnimation(fadeOut_);
    pulse_->setLoopCount(-1);
    connect(fadeIn_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(fadeOut_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

qreal ListSkeleton::opacity() const
{
    if (pulse_->state() != QAbstractAnimation::Running)
        return 1.0;
    // The cast holds because the constructor adds nothing but QVariantAnimations to the group.
    const auto *current = static_cast<QVariantAnimation *>(pulse_->currentAnimation());
    return current ? current->currentValue().toReal() : 1.0;
}

bool ListSkeleton::pulsing() const
{
    return pulse_->state() == QAbstractAnimation::Running;
}

void ListSkeleton::showEvent(QShowEvent *)
{
    pulse_->start();
}

void ListSkeleton::hideEvent(QHideEvent *)
{
    pulse_->stop();
}

void ListSkeleton::paintEvent(QPaintEvent *)
{
    const Theme &theme = themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity());
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.colors.surfaceContainerHigh);
    for (int i = 0; i < kRows; ++i) {
        const int top = i * kRowHeight + kPad;
        painter.drawEllipse(QRectF(kPad, top, kCircle, kCircle));
        const qreal x = kPad + kCircle + 10;
        // The remainders vary the widths so that the rows don't look alike. Row 2 has its top at 2
        // * 76 + 10 = 162 and bars 170, 210 and 190 wide, at y 164, 184 and 204.
        const QSizeF bars[3] = {{110.0 + 30 * (i % 3), 12}, {210.0 - 40 * (i % 2), 12}, {150.0 + 20 * (i % 4), 10}};
        qreal y = top + 2;
        for (const QSizeF &bar : bars) {
            painter.drawRoundedRect(QRectF(QPointF(x, y), bar), 4, 4);
            y += bar.height() + 8;
        }
    }
}
