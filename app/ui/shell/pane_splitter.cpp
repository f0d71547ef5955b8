/*
 * Turns mouse input on a narrow strip into sideways steps for its owner, and draws the strip's
 * line. A press only arms it; the first real sideways move starts a drag, reported step by step,
 * and a release or double click ends it. Hover and drag feed one animated emphasis value, which
 * sets the line's colour and width.
 */
#include "ui/shell/pane_splitter.h"

#include "ui/screen_timings.h"
#include "ui/shell/pane_fit.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

PaneSplitter::PaneSplitter(const QString &key, Callbacks callbacks, QWidget *parent)
    : QWidget(parent), callbacks_(std::move(callbacks)), animation_(new QVariantAnimation(this))
{
    setObjectName(key);
    setCursor(Qt::SplitHCursor);
    setAttribute(Qt::WA_Hover);
    setFixedWidth(kSplitterWidth);
    animation_->setDuration(int(ScreenTimings::current().splitterFade.count()));
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        emphasis_ = value.toDouble();
        update();
    });
}

PaneSplitter::~PaneSplitter() = default;

QSize PaneSplitter::sizeHint() const
{
    return {kSplitterWidth, 100};
}

void PaneSplitter::paintEvent(QPaintEvent *)
{
    const Theme &theme = themeOf(this);
    QPainter painter(this);
    // The whole strip takes hits; only the line shows.
    const QColor rest = Theme::alpha(theme.colors.outlineVariant, 0.6);
    const QColor high = Theme::alpha(theme.colors.primary, 0.7);
    const double t = emphasis_;
    const QColor color = QColor::fromRgbF(rest.redF() + (high.redF() - rest.redF()) * t,
                                          rest.greenF() + (high.greenF() - rest.greenF()) * t,
                                          rest.blueF() + (high.blueF() - rest.blueF()) * t,
                                          rest.alphaF() + (high.alphaF() - rest.alphaF()) * t);
    // From 1 wide at rest to 3 at full emphasis, centred in the strip: at t = 0.5 it is 2 wide and
    // starts at 2.5 of 7.
    const double lineWidth = 1 + 2 * t;
    painter.fillRect(QRectF((width() - lineWidth) / 2.0, 0, lineWidth, height()), color);
}

void PaneSplitter::setHighlighted()
{
    // The drag counts on its own, so the line stays lit when the pointer leaves the strip during
    // one.
    const double target = hovered_ || dragging_ ? 1.0 : 0.0;
    if (animation_->endValue().toDouble() == target && animation_->state() == QAbstractAnimation::Running)
        return;
    animation_->stop();
    // Starts from the value now shown, so a fade reversed halfway does not jump.
    animation_->setStartValue(emphasis_);
    animation_->setEndValue(target);
    animation_->start();
}

void PaneSplitter::enterEvent(QEnterEvent *)
{
    hovered_ = true;
    setHighlighted();
}

void PaneSplitter::leaveEvent(QEvent *)
{
    hovered_ = false;
    setHighlighted();
}

void PaneSplitter::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    pressed_ = true;
    // Global positions, because the strip itself may move while it is dragged, which would shift
    // local ones.
    pressX_ = lastX_ = event->globalPosition().x();
    event->accept();
}

void PaneSplitter::mouseMoveEvent(QMouseEvent *event)
{
    if (!pressed_)
        return;
    const double x = event->globalPosition().x();
    if (!dragging_) {
        // A drag starts once the pointer has moved sideways (a click or a double click is no drag).
        if (std::abs(x - pressX_) < 1)
            return;
        dragging_ = true;
        setHighlighted();
    }
    // On the first step lastX_ still holds the press position, so the distance under the threshold
    // is not lost: pressed at 100, moves to 100.4 and 101.5 report one step of 1.5.
    const double dx = x - lastX_;
    lastX_ = x;
    if (dx != 0 && callbacks_.dragged)
        callbacks_.dragged(dx);
}

void PaneSplitter::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    pressed_ = false;
    endDrag();
}

void PaneSplitter::endDrag()
{
    if (!dragging_)
        return;
    dragging_ = false; // cleared before the end is reported
    setHighlighted();
    if (callbacks_.dragEnded)
        callbacks_.dragEnded();
}

void PaneSplitter::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Disarmed, so moving with the button still held after the second press starts no drag.
    pressed_ = false;
    endDrag();
    if (callbacks_.doubleTapped)
        callbacks_.doubleTapped();
}
