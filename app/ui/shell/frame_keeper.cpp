#include "ui/shell/frame_keeper.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstring>
#include <optional>
#include <xcb/xcb.h>

using window_geometry::FrameMargins;
using window_geometry::PixelRect;

namespace {

xcb_connection_t *x11Connection()
{
    const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t frameExtentsAtom(xcb_connection_t *connection)
{
    static const xcb_atom_t atom = [connection] {
        static constexpr char name[] = "_NET_FRAME_EXTENTS";
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
        const xcb_atom_t out = reply ? reply->atom : XCB_ATOM_NONE;
        std::free(reply);
        return out;
    }();
    return atom;
}

// The frame the window manager recorded on the window: left, right, top, bottom; none when it
// recorded none (not framed yet, or a manager without the record).
std::optional<FrameMargins> recordedFrame(const QWidget &window)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection || !window.testAttribute(Qt::WA_WState_Created))
        return std::nullopt;
    const xcb_atom_t atom = frameExtentsAtom(connection);
    if (atom == XCB_ATOM_NONE)
        return std::nullopt;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, xcb_window_t(window.winId()), atom, XCB_ATOM_CARDINAL, 0, 4), nullptr);
    std::optional<FrameMargins> out;
    if (reply && reply->type == XCB_ATOM_CARDINAL && reply->format == 32 && xcb_get_property_value_length(reply) == 16) {
        std::uint32_t v[4];
        std::memcpy(v, xcb_get_property_value(reply), sizeof v);
        out = FrameMargins{std::int32_t(v[0]), std::int32_t(v[2]), std::int32_t(v[1]), std::int32_t(v[3])};
    }
    std::free(reply);
    return out;
}

} // namespace

FrameMargins frameMarginsOf(const QWidget &window)
{
    if (const std::optional<FrameMargins> recorded = recordedFrame(window))
        return *recorded;
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

FrameKeeper::FrameKeeper(QWidget *window) : QObject(window), window_(window), poll_(new QTimer(this))
{
    window_->installEventFilter(this);
    if (x11Connection())
        QCoreApplication::instance()->installNativeEventFilter(this);
    poll_->setInterval(kFramePollMs);
    connect(poll_, &QTimer::timeout, this, [this] {
        if (!framePending_ || since_.hasExpired(kFrameWaitMs)) {
            framePending_ = false;
            poll_->stop();
            return;
        }
        keep();
    });
}

FrameKeeper::~FrameKeeper()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

void FrameKeeper::placeWhenFramed(Placement placement)
{
    placement_ = std::move(placement);
}

void FrameKeeper::watch()
{
    framePending_ = true;
    since_.start();
    poll_->start();
}

bool FrameKeeper::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != window_)
        return false;
    switch (event->type()) {
    case QEvent::Show:
        watch();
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

bool FrameKeeper::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t" || !window_->testAttribute(Qt::WA_WState_Created))
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto *change = static_cast<const xcb_property_notify_event_t *>(message);
    xcb_connection_t *connection = x11Connection();
    if (change->window != xcb_window_t(window_->winId()) || !connection || change->atom != frameExtentsAtom(connection))
        return false;
    // The window manager framed the window (or changed its frame): that placement is its own, not
    // the user's, so the check runs again, after the toolkit has handled the event.
    QMetaObject::invokeMethod(this, [this] {
        if (!window_->isVisible())
            return;
        watch();
        keep();
    }, Qt::QueuedConnection);
    return false;
}

void FrameKeeper::keep()
{
    const QScreen *screen = window_->screen();
    if (!screen || !window_->isVisible() || window_->isMinimized() || window_->isMaximized() || window_->isFullScreen())
        return;
    const FrameMargins frame = frameMarginsOf(*window_);
    const bool known = frame.left || frame.top || frame.right || frame.bottom;
    const QRect free = screen->availableGeometry();
    const QRect client = window_->geometry();
    const PixelRect now{client.x(), client.y(), client.width(), client.height()};
    const PixelRect work{free.x(), free.y(), free.width(), free.height()};
    PixelRect kept = window_geometry::framedKeptInside(now, frame, work);
    if (known && placement_) {
        kept = placement_(frame, work);
        placement_ = {};
    }
    if (kept == now) {
        if (known) { // the whole frame is inside: later moves are the user's
            framePending_ = false;
            poll_->stop();
        }
        return;
    }
    // The client area is placed itself. The toolkit reads its own idea of the frame again first
    // (a configure since it last read it makes it stale), so that it hands the window manager the
    // position in the form the window's gravity asks for; the check runs again after the move
    // until the frame is inside.
    if (QWindow *handle = window_->windowHandle())
        handle->frameMargins();
    window_->setGeometry(kept.x, kept.y, kept.w, kept.h);
}
