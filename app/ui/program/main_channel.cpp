/*
 * Maps a method name from the channel to a call on the notifier, the window or the sent-mail
 * callback. Awaited work finishes before the reply goes out, so an answer to "openMail" means the
 * notifier's task has ended.
 */
#include "ui/program/main_channel.h"

#include "core/json.h"
#include "ui/program/mail_notifier.h"

MainChannelHandler::MainChannelHandler(MailNotifier &notifier, BringToFront bringToFront, std::function<void(QString)> onMailSent)
    : notifier_(notifier), bringToFront_(std::move(bringToFront)), onMailSent_(std::move(onMailSent))
{
}

qint64 MainChannelHandler::mailIdOf(const Json &arguments)
{
    // Checked first because the lookup below needs an object that holds the key.
    if (!arguments.is_object() || !arguments.contains("mailId"))
        return 0;
    return json::toInt64(arguments["mailId"]).value_or(0);
}

QCoro::Task<ChannelReply> MainChannelHandler::operator()(QString method, Json arguments)
{
    // Without an id this is 0, which open() and markRead() ignore.
    const qint64 mailId = mailIdOf(arguments);
    if (method == QLatin1String("mailSent")) {
        if (onMailSent_)
            onMailSent_(arguments.is_object() ? json::text(arguments, "note") : QString());
        co_return ChannelReply::ok(Json(true));
    }
    if (method == QLatin1String("notifyReady")) {
        notifier_.markReady();
    } else if (method == QLatin1String("openMail")) {
        // The window comes up before the mail opens in it.
        auto front = bringToFront_();
        co_await std::move(front);
        auto opened = notifier_.open(mailId);
        co_await std::move(opened);
    } else if (method == QLatin1String("markRead")) {
        auto marked = notifier_.markRead(mailId);
        co_await std::move(marked);
    }
    co_return ChannelReply::ok();
}
