#include "ui/shell/frame_keeper.h"

#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>

using window_geometry::PixelRect;

window_geometry::FrameMargins frameMarginsOf(const QWidget &window)
{
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

FrameKeeper::FrameKeeper(QWidget *window) : QObject(window), window_(window), poll_(new QTimer(this))
{
    window_->installEventFilter(this);
    poll_->setInterval(kFramePollMs);
    connect(poll_, &QTimer::timeout, this, [this] {
        if (!framePending_ || ++polls_ > kFrameWaitMs / kFramePollMs) {
            poll_->stop();
            return;
        }
        keep();
    });
}

bool FrameKeeper::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != window_)
        return false;
    switch (event->type()) {
    case QEvent::Show:
        framePending_ = true;
        polls_ = 0;
        poll_->start();
        keep();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        if (framePending_)
            keep();
        break;
    case QEvent::WindowStateChange:
        if (!window_->isMinimized())
            keep();
        break;
    default:
        break;
    }
    return false;
}

void FrameKeeper::keep()
{
    const QScreen *screen = window_->screen();
    if (!screen || !window_->isVisible() || window_->isMinimized() || window_->isMaximized() || window_->isFullScreen())
        return;
    const window_geometry::FrameMargins frame = frameMarginsOf(*window_);
    if (frame.left || frame.top || frame.right || frame.bottom) {
        framePending_ = false; // the frame is known: later moves are the user's
        poll_->stop();
    }
    const QRect free = screen->availableGeometry();
    const QRect client = window_->geometry();
    const PixelRect now{client.x(), client.y(), client.width(), client.height()};
    const PixelRect kept = window_geometry::framedKeptInside(now, frame, {free.x(), free.y(), free.width(), free.height()});
    if (kept == now)
        return;
    // The frame is known here, so the client area is placed itself: a frame-inclusive move
    // made while the toolkit still learns the frame lands the client area there instead.
    window_->setGeometry(kept.x, kept.y, kept.w, kept.h);
}
