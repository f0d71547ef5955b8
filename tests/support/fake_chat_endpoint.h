#pragma once
#include "core/json_fwd.h"
#include "fake_http_server.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

// A fake of an OpenAI-compatible endpoint: POST <base>/chat/completions answers
// {"choices": [{"message": {"role": "assistant", "content": …}}]} with the content that the
// reply function gives for the request body (default: "Tamam"). Tests can queue raw answers
// (statuses, bodies, delays, drops) that go first, in order. Every request is logged.
class FakeChatEndpoint : public QObject {
    Q_OBJECT

public:
    explicit FakeChatEndpoint(FakeHttpServer::Tls tls = FakeHttpServer::Tls::off, QObject *parent = nullptr);
    ~FakeChatEndpoint() override;

    // "http://127.0.0.1:<port>/v1" (https://localhost:<port>/v1 with TLS).
    QUrl baseUrl() const;

    void setReply(std::function<QString(const Json &body)> reply);
    // The next answers, before the reply function, in order.
    void queue(FakeResponse response);
    // A completion answer with this content.
    static FakeResponse answer(const QString &content);

    QList<FakeRequest> requests() const;
    QList<Json> bodies() const;
    // Requests being answered now (a queued delay counts until its answer is sent).
    int inFlight() const { return inFlight_; }
    int maxInFlight() const { return maxInFlight_; }

    FakeHttpServer &server() { return *server_; }

private:
    FakeResponse handle(const FakeRequest &request);

    std::unique_ptr<FakeHttpServer> server_;
    std::function<QString(const Json &)> reply_;
    QList<FakeResponse> queued_;
    int inFlight_ = 0;
    int maxInFlight_ = 0;
};
