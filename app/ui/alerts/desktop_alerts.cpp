/*
 * Passes alert batches to the alert window, making that window when none is known. show() wraps
 * send() and turns any std::exception from it into false, clearing the state so that the following
 * batch starts afresh. Batches that arrive while the window is being made share one ready signal.
 */
#include "ui/alerts/desktop_alerts.h"

#include "core/failure.h"
#include "core/json.h"
#include "core/timed_wait.h"
#include "ui/program/secondary_windows.h"
#include "ui/program/window_channel.h"

#include <QDebug>

DesktopAlerts::DesktopAlerts() : DesktopAlerts(Options{}) {}

DesktopAlerts::DesktopAlerts(Options options) : options_(std::move(options))
{
    if (!options_.open)
        options_.open = [](const QString &arguments) { return SecondaryWindows::instance().open(arguments); };
}

DesktopAlerts::~DesktopAlerts() = default;

WindowChannel &DesktopAlerts::channel()
{
    static WindowChannel channel(QStringLiteral("tolvi_mail/notify"));
    return channel;
}

DesktopAlerts &DesktopAlerts::instance()
{
    static DesktopAlerts alerts;
    return alerts;
}

void DesktopAlerts::markReady()
{
    // Without a window being made there is no signal, and a report then does nothing.
    if (ready_ && !ready_->fired())
        ready_->fire(true);
}

QCoro::Task<> DesktopAlerts::send(QList<NotifyItem> items, NotifySettings settings)
{
    if (!known_) {
        // Made before the window opens, so a markReady() that comes during open() is not lost.
        ready_ = std::make_shared<OneShot>();
        known_ = true;
        window_ = options_.open(QStringLiteral("{\"type\":\"notify\"}"));
        if (!window_)
            throw Failure(QStringLiteral("bildirim penceresi açılamadı"));
    }
    // This copy keeps the signal alive through the wait, even if another batch fails meanwhile and
    // show() resets ready_.
    const std::shared_ptr<OneShot> ready = ready_;
    if (!ready->fired()) {
        auto waited = waitForShot(ready.get(), options_.readyLimit);
        if (!co_await std::move(waited))
            throw Failure(QStringLiteral("bildirim penceresi hazır olduğunu bildirmedi"));
    }
    Json list = Json::array();
    for (const NotifyItem &item : items)
        list.push_back(item.toJson());
    Json arguments = Json::object();
    arguments["items"] = std::move(list);
    arguments["seconds"] = settings.seconds;
    arguments["position"] = json::fromQString(enumName(settings.position));
    auto call = channel().call(QStringLiteral("show"), std::move(arguments));
    co_await std::move(call);
}

QCoro::Task<bool> DesktopAlerts::show(QList<NotifyItem> items, NotifySettings settings)
{
    try {
        auto sent = send(std::move(items), std::move(settings));
        co_await std::move(sent);
        co_return true;
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("masaüstü bildirimi gösterilemedi: ") + failureText(e);
        // All three go together: known_ alone makes send() open a window and a fresh signal.
        known_ = false;
        window_.clear();
        ready_.reset();
        co_return false;
    }
}
