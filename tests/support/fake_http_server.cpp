/*
 * Serves scripted HTTP/1.1 answers to real sockets on the event loop of the test. accept() gives
 * each socket a Connection whose buffer collects the incoming bytes; serve() cuts complete
 * requests out of it, logs them, runs the matching handler and passes the result to answer(). A
 * delayed answer marks the connection busy, and its timer calls serve() again afterwards, so
 * answers leave in the order of the requests. forget() frees the Connection once the socket has
 * disconnected.
 */
#include "fake_http_server.h"
#include "test_tls.h"

#include <QHostAddress>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <stdexcept>

namespace {

// A request whose head grows beyond this without ending is dropped.
constexpr qsizetype kMaxHeadBytes = 1 << 20;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 413:
        return "Payload Too Large";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Both route() and serve() build their key here, so they must agree on its form, e.g. "POST
// /token". The query is not part of it.
QString routeKey(const QByteArray &method, const QString &path)
{
    return QString::fromLatin1(method) + QLatin1Char(' ') + path;
}

} // namespace

QString FakeRequest::queryValue(const QString &key) const
{
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

QUrlQuery FakeRequest::form() const
{
    QByteArray text = body;
    // QUrlQuery leaves '+' alone, so it is turned into an encoded space before parsing. A real
    // plus arrives as %2B and survives: "a+b%2Bc" decodes to "a b+c".
    text.replace('+', "%20");
    return QUrlQuery(QString::fromLatin1(text));
}

QString FakeRequest::formValue(const QString &key) const
{
    return form().queryItemValue(key, QUrl::FullyDecoded);
}

FakeResponse FakeResponse::json(const QByteArray &body, int status)
{
    FakeResponse r;
    r.status = status;
    r.headers.emplaceBack("Content-Type", "application/json");
    r.body = body;
    return r;
}

FakeResponse FakeResponse::text(const QByteArray &body, int status, QByteArray contentType)
{
    FakeResponse r;
    r.status = status;
    r.headers.emplaceBack("Content-Type", std::move(contentType));
    r.body = body;
    return r;
}

// Per-socket state, owned by connections_ and deleted in forget() or the server's destructor. The
// socket pointer turns null by itself when the socket is deleted.
struct FakeHttpServer::Connection {
    QPointer<QTcpSocket> socket;
    QByteArray buffer;
    bool busy = false;       // a delayed answer is pending; later requests wait in the buffer
    bool closeAfter = false; // the client asked to close after this answer
};

FakeHttpServer::FakeHttpServer(Tls tls, QObject *parent) : QObject(parent), tls_(tls)
{
    if (tls_ == Tls::on) {
        auto *ssl = new QSslServer(this);
        ssl->setSslConfiguration(testtls::serverConfiguration());
        server_ = ssl;
    } else {
        server_ = new QTcpServer(this);
    }
    // Emitted by QSslServer only after the handshake, so every socket taken here is ready.
    connect(server_, &QTcpServer::pendingConnectionAvailable, this, &FakeHttpServer::accept);
    // Port 0 lets the system pick a free port, which port() then reports.
    if (!server_->listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("fake HTTP server cannot listen: " + server_->errorString().toStdString());
    fallback_ = [](const FakeRequest &) { return FakeResponse::text("not found", 404); };
}

FakeHttpServer::~FakeHttpServer()
{
    for (auto it = connections_.begin(); it != connections_.end(); ++it) {
        if (QTcpSocket *socket = it.key()) {
            // The signals are cut before abort(), since aborting emits disconnected and no handler
            // may run on a server that is being torn down. The socket objects are children of
            // server_ and go with it.
            socket->disconnect();
            socket->abort();
        }
        delete it.value();
    }
    connections_.clear();
}

void FakeHttpServer::route(const QByteArray &method, const QString &path, Handler handler)
{
    routes_.insert(routeKey(method, path), std::move(handler));
}

void FakeHttpServer::setFallback(Handler handler)
{
    fallback_ = std::move(handler);
}

quint16 FakeHttpServer::port() const
{
    return server_->serverPort();
}

QUrl FakeHttpServer::baseUrl() const
{
    if (tls_ == Tls::on)
        return QUrl(QStringLiteral("https://localhost:%1").arg(port()));
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

QList<FakeRequest> FakeHttpServer::requests() const
{
    return requests_;
}

void FakeHttpServer::clearRequests()
{
    requests_.clear();
}

void FakeHttpServer::accept()
{
    while (server_->hasPendingConnections()) {
        QTcpSocket *socket = server_->nextPendingConnection();
        if (!socket)
            continue;
        ++accepted_;
        auto *c = new Connection;
        c->socket = socket;
        connections_.insert(socket, c);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            // Looked up by socket instead of capturing the Connection, which forget() may have
            // freed already.
            Connection *c = connections_.value(socket);
            if (!c)
                return;
            c->buffer += socket->readAll();
            serve(c);
        });
        // Queued, so a connection closed inside serve() stays valid until serve() returns.
        connect(
            socket, &QTcpSocket::disconnected, socket, [this, socket] { forget(socket); }, Qt::QueuedConnection);
        // Bytes that arrived before readyRead was connected would not be announced again, so they
        // are served here.
        if (socket->bytesAvailable() > 0) {
            c->buffer += socket->readAll();
            serve(c);
        }
    }
}

// Handles as many requests as the buffer holds, since a client may send several at once. An
// incomplete one stays in the buffer untouched and is parsed again from its start when more bytes
// arrive.
void FakeHttpServer::serve(Connection *c)
{
    while (!c->busy && c->socket) {
        const qsizetype headEnd = c->buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            if (c->buffer.size() > kMaxHeadBytes)
                c->socket->abort();
            return;
        }
        // Splitting at the line feed leaves a carriage return at the end of each line, which
        // trimmed() removes. Of a header sent twice, the later value is kept.
        const QList<QByteArray> lines = c->buffer.left(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        FakeRequest request;
        request.method = requestLine.value(0);
        const QByteArray target = requestLine.value(1);
        request.target = target;
        const QByteArray version = requestLine.value(2);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        // Without a Content-Length the body counts as empty. With headEnd 100 and a length of 5,
        // the body starts at 104 and the request is complete at 109 bytes; anything after that
        // belongs to the next request.
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        if (c->buffer.size() < headEnd + 4 + length)
            return; // the body is still on its way
        request.body = c->buffer.mid(headEnd + 4, length);
        c->buffer.remove(0, headEnd + 4 + length);

        // The target is split at '?' before the path is decoded, so an encoded %3F stays part of
        // the path. "/a%20b?x=1" gives the path "/a b" and the query "x=1".
        const qsizetype question = target.indexOf('?');
        request.path = QUrl::fromPercentEncoding(question < 0 ? target : target.left(question));
        if (question >= 0)
            request.query = QUrlQuery(QString::fromLatin1(target.mid(question + 1)));
        const QByteArray connectionHeader = request.headers.value("connection").toLower();
        // HTTP/1.1 keeps the connection open unless told to close; HTTP/1.0 closes it unless
        // keep-alive is asked for.
        c->closeAfter = connectionHeader == "close" || (version == "HTTP/1.0" && connectionHeader != "keep-alive");

        requests_.append(request);
        Q_EMIT requestReceived(request);
        // The handler is copied out of the table, so it may replace its own route while it runs.
        const Handler handler = routes_.value(routeKey(request.method, request.path), fallback_);
        const FakeResponse response = handler(request);
        if (!c->socket)
            return;
        // Checked before the delay, so a response with both drop and delayMs set is dropped at
        // once.
        if (response.drop) {
            c->socket->abort();
            return;
        }
        if (response.delayMs > 0) {
            // While busy is set, serve() returns without parsing, so a later request cannot
            // overtake this answer. The timer is tied to the socket and does not fire once that is
            // deleted.
            c->busy = true;
            QPointer<QTcpSocket> socket = c->socket;
            QTimer::singleShot(response.delayMs, socket, [this, socket, request, response] {
                Connection *c = connections_.value(socket);
                if (!c)
                    return;
                c->busy = false;
                answer(c, request, response);
                // Requests that came in during the delay are already in the buffer and may bring
                // no further readyRead, so they are picked up here.
                serve(c);
            });
            return;
        }
        answer(c, request, response);
    }
}

void FakeHttpServer::answer(Connection *c, const FakeRequest &request, const FakeResponse &response)
{
    if (!c->socket)
        return;
    // These answers carry no body whatever the handler returned, and their Content-Length is
    // written as 0.
    const bool noBody = request.method == "HEAD" || response.status == 204 || response.status == 304;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    for (const auto &[name, value] : response.headers)
        out += name + ": " + value + "\r\n";
    out += "Content-Length: " + QByteArray::number(noBody ? 0 : response.body.size()) + "\r\n";
    if (c->closeAfter)
        out += "Connection: close\r\n";
    out += "\r\n";
    if (!noBody)
        out += response.body;
    c->socket->write(out);
    // Closes only after the bytes written above have been sent, unlike abort(), which discards
    // them.
    if (c->closeAfter)
        c->socket->disconnectFromHost();
}

void FakeHttpServer::forget(QTcpSocket *socket)
{
    // The entry leaves the table before the socket is deleted, so openConnections() drops here and
    // later lookups find null.
    delete connections_.take(socket);
    socket->deleteLater();
}
