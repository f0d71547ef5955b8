#pragma once
#include "core/export.h"
#include "core/json_fwd.h"

#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

class WindowChannel;
struct ChannelReply;

// What a secondary window asks of its own top-level window over its "tolvi/window" channel.
// Coordinates are logical pixels; the toolkit maps them to the screen's pixels. Every operation
// completes when the window's side has answered; an error reply ("no_window" once the window is
// gone) reaches the caller as ChannelError.
class TOLVI_EXPORT NativeWindow {
public:
    explicit NativeWindow(WindowChannel &channel) : channel_(channel) {}

    QCoro::Task<> setTitle(QString title);
    QCoro::Task<> setBounds(QRectF rect);
    // 1000 × 820 centred on the screen of the active window, clamped to its work area.
    QCoro::Task<> center();
    // The primary screen's work area; missing keys count as 0.
    QCoro::Task<QRectF> workArea();
    // Frameless, topmost, without a task-bar button: the desktop alert's style.
    QCoro::Task<> setStyle();
    QCoro::Task<> show(bool activate = true);
    QCoro::Task<> hide();
    QCoro::Task<> close();

    // Serves "tolvi/window" for one top-level window: the handler the channel of a secondary
    // window gets. A window that is gone answers every call with "no_window".
    static void serve(WindowChannel &channel, QWidget *window);
    static ChannelReply handle(QWidget *window, const QString &method, const Json &arguments);

private:
    QCoro::Task<> send(QString method, Json arguments);
    WindowChannel &channel_;
};
