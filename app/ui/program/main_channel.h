#pragma once
#include "core/export.h"
#include "core/json_fwd.h"
#include "ui/program/window_channel.h"

#include <functional>
#include <qcoro/qcorotask.h>

class MailNotifier;

// The main window's side of "tolvi_mail/main": what a compose window tells ("mailSent", answered
// true, after which onMailSent runs with the argument's "note", '' without one: what the user
// reads beyond "sent", such as a Sent copy the server refused) and what the desktop alert window asks ("notifyReady",
// "openMail" and "markRead" with "mailId"). The reply is empty for every other call, also for a
// method it does not know.
class TOLVI_EXPORT MainChannelHandler {
public:
    using BringToFront = std::function<QCoro::Task<>()>;

    MainChannelHandler(MailNotifier &notifier, BringToFront bringToFront, std::function<void(QString)> onMailSent = {});

    QCoro::Task<ChannelReply> operator()(QString method, Json arguments);

    // "mailId" of an argument map as an integer (fractions dropped); 0 when missing, not a number
    // or not a map.
    static qint64 mailIdOf(const Json &arguments);

private:
    MailNotifier &notifier_;
    BringToFront bringToFront_;
    std::function<void(QString)> onMailSent_;
};
