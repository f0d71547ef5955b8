#pragma once
#include "core/export.h"
#include "platform/window_geometry.h"

#include <QAbstractNativeEventFilter>
#include <QElapsedTimer>
#include <QObject>
#include <functional>

class QTimer;
class QWidget;

// What the window manager put around a top-level widget (none before it framed the window, and
// none without a window manager). On X11 it is read from the window manager's own record on the
// window (_NET_FRAME_EXTENTS): the toolkit reads the frame again only when the window is
// configured, and a window the manager maps where it was asked may not be.
TOLVI_EXPORT window_geometry::FrameMargins frameMarginsOf(const QWidget &window);

// Keeps a top-level window whole on its screen, frame included, whenever it is shown (at start,
// from the tray) or restored from a minimised state. The window manager adds the frame after the
// window is mapped: after a show the window is checked again when the manager records its frame
// on the window (X11), on each move or resize, and a few times a second (for at most
// kFrameWaitMs, again from each new record of the frame), until its frame is known and lies
// inside the work area. A window the user moves afterwards stays where the user put it.
class TOLVI_EXPORT FrameKeeper : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    static constexpr int kFramePollMs = 100;
    static constexpr int kFrameWaitMs = 5000;

    // The place of a window not yet framed, for its frame: the client area for the frame and the
    // work area.
    using Placement = std::function<window_geometry::PixelRect(const window_geometry::FrameMargins &,
                                                               const window_geometry::PixelRect &workArea)>;

    explicit FrameKeeper(QWidget *window);
    ~FrameKeeper() override;

    // The window was placed before its frame was known: once the frame is known, the window is
    // placed again by the rule for that frame (its outer window where the rule puts it), once.
    void placeWhenFramed(Placement placement);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    void watch();
    void keep();

    QWidget *window_;
    QTimer *poll_;
    QElapsedTimer since_;
    Placement placement_;
    bool framePending_ = false;
};
