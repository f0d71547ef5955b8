#pragma once
#include "core/export.h"
#include "notify/notify_item.h"
#include "notify/notify_settings.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

class OneShot;
class WindowChannel;

// The main window's side of the desktop alert window: made on the first desktop alert, waited
// for until it reports ready ("notifyReady" on "tolvi_mail/main"), then sent each batch as the
// method "show" on its channel. A window that fails is forgotten (not closed); the next batch
// makes a new one.
class TOLVI_EXPORT DesktopAlerts {
public:
    struct Options {
        // Makes the alert window from its arguments ({"type":"notify"}); the program's secondary
        // windows when empty.
        std::function<QWidget *(const QString &arguments)> open;
        std::chrono::milliseconds readyLimit{15000};
    };

    DesktopAlerts();
    explicit DesktopAlerts(Options options);
    ~DesktopAlerts();

    // Whether the alert window took the batch; a failure is printed on the debug console.
    QCoro::Task<bool> show(QList<NotifyItem> items, NotifySettings settings);
    // Completes the ready signal of the window being made; later calls do nothing.
    void markReady();

    // The channel of methods sent to the alert window ("tolvi_mail/notify").
    static WindowChannel &channel();
    // The program's one controller.
    static DesktopAlerts &instance();

private:
    QCoro::Task<> send(QList<NotifyItem> items, NotifySettings settings);

    Options options_;
    QPointer<QWidget> window_;
    bool known_ = false; // a window was made and not forgotten
    std::shared_ptr<OneShot> ready_;
};
