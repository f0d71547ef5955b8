/*
 * Carries method calls between windows as coroutines. invoke() waits for a later turn of the event
 * loop, picks the handler set at that moment and returns its reply; call() sits on top and turns
 * the reply into a plain value or a ChannelError. Failures therefore travel as data through
 * invoke() and as exceptions only from call() on.
 */
#include "ui/program/window_channel.h"

#include "core/json.h"

#include <chrono>
#include <qcoro/qcorotimer.h>

ChannelReply ChannelReply::ok()
{
    return {};
}

ChannelReply ChannelReply::ok(Json value)
{
    ChannelReply reply;
    reply.value = std::make_shared<const Json>(std::move(value));
    return reply;
}

ChannelReply ChannelReply::failed(QString code, QString message)
{
    ChannelReply reply;
    reply.kind = Kind::error;
    reply.code = std::move(code);
    reply.message = std::move(message);
    return reply;
}

ChannelReply ChannelReply::notImplemented()
{
    ChannelReply reply;
    reply.kind = Kind::notImplemented;
    reply.code = QStringLiteral("not_implemented");
    reply.message = QStringLiteral("method not implemented");
    return reply;
}

// The base class is initialised first, so the message is built before code is moved away:
// "no_handler" and "no handler on x" give "no_handler: no handler on x".
ChannelError::ChannelError(QString code, QString message)
    : Failure(code + QStringLiteral(": ") + message), code_(std::move(code))
{
}

WindowChannel::WindowChannel(QString name) : name_(std::move(name)) {}

WindowChannel::~WindowChannel() = default;

void WindowChannel::setHandler(Handler handler)
{
    // An empty function is stored as null, so the single null test in invoke() also covers a
    // handler that was cleared.
    handler_ = handler ? std::make_shared<Handler>(std::move(handler)) : nullptr;
}

QCoro::Task<ChannelReply> WindowChannel::invoke(QString method, Json arguments)
{
    // Queued: the handler in place on a later turn of the loop answers, never inside the caller.
    auto turn = QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await std::move(turn);
    // Read after the wait, so a handler set or cleared in the meantime counts. The local copy
    // keeps the function object and its captures alive until the answer is in, even if
    // setHandler() replaces it.
    const std::shared_ptr<Handler> handler = handler_;
    if (!handler)
        co_return ChannelReply::failed(QStringLiteral("no_handler"), QStringLiteral("no handler on ") + name_);
    auto answer = (*handler)(std::move(method), std::move(arguments));
    co_return co_await std::move(answer);
}

QCoro::Task<Json> WindowChannel::call(QString method, Json arguments)
{
    auto answer = invoke(std::move(method), std::move(arguments));
    const ChannelReply reply = co_await std::move(answer);
    // "Not implemented" throws as well, with the code "not_implemented".
    if (reply.kind != ChannelReply::Kind::success)
        throw ChannelError(reply.code, reply.message);
    co_return reply.value ? *reply.value : Json();
}

WindowChannel &WindowChannel::main()
{
    static WindowChannel channel(QStringLiteral("tolvi_mail/main"));
    return channel;
}
