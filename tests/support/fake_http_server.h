#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <functional>
#include <utility>

class QTcpServer;
class QTcpSocket;

// One request as the fake server received it.
struct FakeRequest {
    QByteArray method;                     // "GET", "POST", …
    QString path;                          // decoded path, e.g. "/token"
    QByteArray target;                     // the request target as sent, e.g. "/a%20b?x=1"
    QUrlQuery query;                       // query of the request target
    QHash<QByteArray, QByteArray> headers; // names lower-cased
    QByteArray body;

    // A query value fully decoded; '' when absent.
    QString queryValue(const QString &key) const;
    // The body read as an application/x-www-form-urlencoded form ('+' is a space).
    QUrlQuery form() const;
    // A form value fully decoded; '' when absent.
    QString formValue(const QString &key) const;
};

// The scripted answer to one request.
struct FakeResponse {
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers; // Content-Length is added by the server
    QByteArray body;
    int delayMs = 0;   // answer after this delay
    bool drop = false; // close the connection without answering

    static FakeResponse json(const QByteArray &body, int status = 200); // Content-Type application/json
    static FakeResponse text(const QByteArray &body, int status = 200,
                             QByteArray contentType = "text/plain; charset=utf-8");
};

// A small HTTP/1.1 server on 127.0.0.1 for the tests of HTTP clients: routes with scripted
// answers, a log of every request, delays (timers, never sleeps), dropped connections and TLS
// with the loopback certificate of the test CA. Keep-alive connections are served in order;
// bodies are read by Content-Length (no chunked requests).
class FakeHttpServer : public QObject {
    Q_OBJECT

public:
    enum class Tls {
        off,
        on
    }; // on: the loopback certificate of tests/support/certs (trust it with testtls::trustTestCa())
    explicit FakeHttpServer(Tls tls = Tls::on, QObject *parent = nullptr); // listens on 127.0.0.1, a free port
    ~FakeHttpServer() override;

    using Handler = std::function<FakeResponse(const FakeRequest &)>;
    void route(const QByteArray &method, const QString &path, Handler handler); // exact path match
    void setFallback(Handler handler);                                          // default: 404

    quint16 port() const;
    QUrl baseUrl() const; // "https://localhost:<port>" (or "http://127.0.0.1:<port>" without TLS)
    QList<FakeRequest> requests() const;
    void clearRequests();
    // Connections accepted so far (keep-alive reuse shows as fewer connections than requests).
    int connectionsAccepted() const { return accepted_; }
    // Connections open now: a client closing its kept-alive connection shows here.
    int openConnections() const { return int(connections_.size()); }

Q_SIGNALS:
    // After a request was logged and before its handler runs.
    void requestReceived(const FakeRequest &request);

private:
    struct Connection;

    void accept();
    void serve(Connection *connection);
    void answer(Connection *connection, const FakeRequest &request, const FakeResponse &response);
    void forget(QTcpSocket *socket);

    Tls tls_;
    QTcpServer *server_ = nullptr;
    QHash<QString, Handler> routes_; // key: method + ' ' + path
    Handler fallback_;
    QList<FakeRequest> requests_;
    QHash<QTcpSocket *, Connection *> connections_;
    int accepted_ = 0;
};
