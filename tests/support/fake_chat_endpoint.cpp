/*
 * Answers chat completion requests through a fake HTTP server, taking queued responses first and
 * then the reply function. The constructor routes the completions path to handle(), which picks
 * the response and counts the request as in flight until a timer of the same delay runs out; the
 * HTTP server does the waiting and the sending.
 */
#include "fake_chat_endpoint.h"

#include "core/json.h"

#include <QTimer>

FakeChatEndpoint::FakeChatEndpoint(FakeHttpServer::Tls tls, QObject *parent)
    : QObject(parent), server_(std::make_unique<FakeHttpServer>(tls))
{
    server_->route("POST", QStringLiteral("/v1/chat/completions"),
                   [this](const FakeRequest &request) { return handle(request); });
}

FakeChatEndpoint::~FakeChatEndpoint() = default;

QUrl FakeChatEndpoint::baseUrl() const
{
    QUrl url = server_->baseUrl();
    url.setPath(QStringLiteral("/v1"));
    return url;
}

void FakeChatEndpoint::setReply(std::function<QString(const Json &)> reply) { reply_ = std::move(reply); }

void FakeChatEndpoint::queue(FakeResponse response) { queued_.append(std::move(response)); }

FakeResponse FakeChatEndpoint::answer(const QString &content)
{
    Json message = Json::object();
    message["role"] = "assistant";
    message["content"] = json::fromQString(content);
    Json choice = Json::object();
    choice["index"] = 0;
    choice["message"] = message;
    Json body = Json::object();
    body["choices"] = Json::array({choice});
    return FakeResponse::json(json::dumpUtf8(body));
}

QList<FakeRequest> FakeChatEndpoint::requests() const { return server_->requests(); }

QList<Json> FakeChatEndpoint::bodies() const
{
    // A body that does not parse becomes a null Json, so index i here still matches index i of
    // requests().
    QList<Json> out;
    for (const FakeRequest &r : server_->requests())
        out.append(json::parse(r.body).value_or(Json()));
    return out;
}

FakeResponse FakeChatEndpoint::handle(const FakeRequest &request)
{
    FakeResponse response;
    if (!queued_.isEmpty()) {
        response = queued_.takeFirst();
    } else {
        const Json body = json::parse(request.body).value_or(Json::object());
        response = answer(reply_ ? reply_(body) : QStringLiteral("Tamam"));
    }
    ++inFlight_;
    maxInFlight_ = std::max(maxInFlight_, inFlight_);
    // Even without a delay the count drops only on a later event loop turn. Two overlapping
    // requests delayed by 50 ms give a maximum of 2.
    QTimer::singleShot(std::max(0, response.delayMs), this, [this] { --inFlight_; });
    return response;
}
