#pragma once
#include "core/export.h"
#include "platform/window_geometry.h"

#include <QObject>

class QTimer;
class QWidget;

// What the window manager put around a top-level widget (none before it framed the window, and
// none without a window manager).
TOLVI_EXPORT window_geometry::FrameMargins frameMarginsOf(const QWidget &window);

// Keeps a top-level window whole on its screen, frame included, whenever it is shown (at start,
// from the tray) or restored from a minimised state. The window manager adds the frame after the
// window is mapped, and the toolkit tells no event when the frame becomes known (a window placed
// with its client area keeps it), so after a show the check is made again on each move or
// resize and a few times a second until the frame is known (for at most kFrameWait). A window the
// user moves afterwards stays where the user put it.
class TOLVI_EXPORT FrameKeeper : public QObject {
    Q_OBJECT
public:
    static constexpr int kFramePollMs = 100;
    static constexpr int kFrameWaitMs = 5000;

    explicit FrameKeeper(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void keep();

    QWidget *window_;
    QTimer *poll_;
    int polls_ = 0;
    bool framePending_ = false;
};
