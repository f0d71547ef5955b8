#pragma once
#include "core/export.h"
#include "core/failure.h"
#include "core/json_fwd.h"

#include <QString>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

// An answer on a window channel: success with a value (null for none), an error with a code and
// a message, or "not implemented" for a method the handler does not know.
struct TOLVI_EXPORT ChannelReply {
    enum class Kind { success, error, notImplemented };
    Kind kind = Kind::success;
    std::shared_ptr<const Json> value; // null: no value
    QString code;
    QString message;

    static ChannelReply ok();
    static ChannelReply ok(Json value);
    static ChannelReply failed(QString code, QString message);
    static ChannelReply notImplemented();
};

// An error or "not implemented" reply, as the caller of a client operation receives it.
class TOLVI_EXPORT ChannelError : public Failure {
public:
    ChannelError(QString code, QString message);
    const QString &code() const { return code_; }

private:
    QString code_;
};

// A channel between windows of this process: a method name and an ordered JSON argument to one
// handler, always delivered on a later turn of the event loop (a call never runs inside its
// caller), with the handler's reply. Without a handler every call is answered with the error
// "no_handler". A channel outlives the calls made on it (the program's channels live until it ends).
class TOLVI_EXPORT WindowChannel {
public:
    using Handler = std::function<QCoro::Task<ChannelReply>(QString method, Json arguments)>;

    explicit WindowChannel(QString name);
    ~WindowChannel();
    WindowChannel(const WindowChannel &) = delete;
    WindowChannel &operator=(const WindowChannel &) = delete;

    const QString &name() const { return name_; }
    void setHandler(Handler handler);
    QCoro::Task<ChannelReply> invoke(QString method, Json arguments);
    // invoke() that gives the success value and throws ChannelError for any other reply.
    QCoro::Task<Json> call(QString method, Json arguments);

    // "tolvi_mail/main": secondary windows report to the main window over it.
    static WindowChannel &main();

private:
    QString name_;
    std::shared_ptr<Handler> handler_; // shared, so a call under way keeps the handler that took it
};
