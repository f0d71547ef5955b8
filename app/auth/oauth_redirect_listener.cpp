#include "auth/oauth_constants.h"
#include "auth/oauth_pages.h"
#include "auth/oauth_redirect_listener.h"
#include "core/neutral_name.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

struct OAuthRedirectListener::Connection {
    QByteArray buffer;
    bool answered = false;
    quint64 order = 0; // when it was accepted: the oldest idle one goes first at the cap
};

namespace {

QByteArray httpResponse(const QByteArray &status, const QByteArray &body, bool html)
{
    QByteArray out = "HTTP/1.1 " + status + "\r\n";
    if (html)
        out += "Content-Type: text/html; charset=utf-8\r\n"
               "Cache-Control: no-store\r\n"
               "Referrer-Policy: no-referrer\r\n"
               "X-Content-Type-Options: nosniff\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    return out;
}

// The query of a request target read as a form: the providers send spaces as '+'.
QUrlQuery queryOf(const QByteArray &target)
{
    const qsizetype question = target.indexOf('?');
    if (question < 0)
        return QUrlQuery();
    QByteArray query = target.mid(question + 1);
    const qsizetype fragment = query.indexOf('#');
    if (fragment >= 0)
        query.truncate(fragment);
    query.replace('+', "%20");
    return QUrlQuery(QString::fromUtf8(query));
}

} // namespace

OAuthRedirectListener::OAuthRedirectListener(QString expectedState, QString label,
                                             std::chrono::milliseconds idleTimeout, QObject *parent)
    : QObject(parent), expectedState_(std::move(expectedState)), label_(std::move(label)), idleTimeout_(idleTimeout)
{
    expiry_.setSingleShot(true);
    connect(&expiry_, &QTimer::timeout, this, [this] {
        deliver({QString(), QStringLiteral("Oturum açma zaman aşımına uğradı. Yeniden deneyin.")});
    });
}

OAuthRedirectListener::~OAuthRedirectListener()
{
    close();
}

bool OAuthRedirectListener::listen()
{
    auto bind = [this](const QHostAddress &address, quint16 port) -> QTcpServer * {
        auto *server = new QTcpServer(this);
        if (!server->listen(address, port)) {
            delete server;
            return nullptr;
        }
        connect(server, &QTcpServer::pendingConnectionAvailable, this, [this, server] { accept(server); });
        return server;
    };
    v4_ = bind(QHostAddress(QHostAddress::LocalHost), 0);
    if (!v4_)
        return false;
    // A machine without IPv6 loopback is served on IPv4 alone.
    v6_ = bind(QHostAddress(QHostAddress::LocalHostIPv6), v4_->serverPort());
    return true;
}

quint16 OAuthRedirectListener::port() const
{
    return v4_ ? v4_->serverPort() : 0;
}

bool OAuthRedirectListener::isListening() const
{
    return (v4_ && v4_->isListening()) || (v6_ && v6_->isListening());
}

void OAuthRedirectListener::expireAfter(std::chrono::milliseconds limit)
{
    if (!outcome_)
        expiry_.start(limit);
}

void OAuthRedirectListener::close()
{
    expiry_.stop();
    for (QTcpServer *server : {v4_, v6_}) {
        if (server)
            server->close();
    }
    const QList<QTcpSocket *> open = connections_.keys();
    for (QTcpSocket *socket : open)
        drop(socket);
}

void OAuthRedirectListener::accept(QTcpServer *server)
{
    while (server->hasPendingConnections()) {
        QTcpSocket *socket = server->nextPendingConnection();
        if (!socket)
            continue;
        // At the cap the oldest connection that has sent nothing makes room, so connections held
        // open by anyone cannot keep the browser's redirect out.
        if (connections_.size() >= oauth_constants::kMaxOpenConnections && !dropOldestIdle()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connections_.insert(socket, new Connection{{}, false, ++accepted_});
        // Browsers open connections they may never use; those must not linger.
        auto *idle = new QTimer(socket);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, this, [this, socket] { drop(socket); });
        idle->start(idleTimeout_);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        // Queued on the socket itself: a connection closed inside read() stays valid until it
        // returns, and a socket deleted meanwhile takes the pending call with it.
        connect(
            socket, &QTcpSocket::disconnected, socket, [this, socket] { drop(socket); }, Qt::QueuedConnection);
        if (socket->bytesAvailable() > 0)
            read(socket);
    }
}

bool OAuthRedirectListener::dropOldestIdle()
{
    QTcpSocket *oldest = nullptr;
    quint64 order = 0;
    for (auto it = connections_.cbegin(); it != connections_.cend(); ++it) {
        const Connection *c = it.value();
        if (c->buffer.isEmpty() && (!oldest || c->order < order)) {
            oldest = it.key();
            order = c->order;
        }
    }
    if (!oldest)
        return false;
    drop(oldest);
    return true;
}

void OAuthRedirectListener::read(QTcpSocket *socket)
{
    Connection *c = connections_.value(socket);
    if (!c || c->answered) {
        socket->readAll(); // one request per connection; anything after it is ignored
        return;
    }
    c->buffer += socket->read(oauth_constants::kMaxRequestHeadBytes + 4 - c->buffer.size());
    const qsizetype headEnd = c->buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        if (c->buffer.size() >= oauth_constants::kMaxRequestHeadBytes) {
            // Refused and closed gracefully; what else arrives is read and thrown away.
            c->answered = true;
            c->buffer.clear();
            socket->readAll();
            socket->write(httpResponse("431 Request Header Fields Too Large", QByteArray(), false));
            socket->flush();
            socket->disconnectFromHost();
        }
        return;
    }
    c->answered = true;
    const QByteArray requestLine = c->buffer.left(c->buffer.indexOf("\r\n"));
    c->buffer.clear();
    socket->readAll();
    respond(socket, requestLine.split(' ').value(1));
    // respond() may have closed the listener: nothing of this connection is touched after it.
}

void OAuthRedirectListener::respond(QTcpSocket *socket, const QByteArray &target)
{
    const QUrlQuery params = queryOf(target);
    const bool hasCode = params.hasQueryItem(QStringLiteral("code"));
    const bool hasError = params.hasQueryItem(QStringLiteral("error"));
    if (!hasCode && !hasError) {
        // Not the redirect (an icon, a probe): the sign-in goes on.
        socket->write(httpResponse("404 Not Found", QByteArray(), false));
        socket->flush();
        socket->disconnectFromHost();
        return;
    }
    auto value = [&](const char *key) { return params.queryItemValue(QLatin1String(key), QUrl::FullyDecoded); };

    const QStringList states = params.allQueryItemValues(QStringLiteral("state"), QUrl::FullyDecoded);
    if (states.size() != 1 || states.constFirst() != expectedState_) {
        // Not the redirect of this sign-in (anything on this machine can send one): answered,
        // and the sign-in waits on for the browser.
        socket->write(httpResponse("200 OK", oauth::failPage(QStringLiteral("Güvenlik denetimi (state) tutmadı.")), true));
        socket->flush();
        socket->disconnectFromHost();
        return;
    }

    Outcome outcome;
    QByteArray page;
    if (!hasError) {
        page = oauth::successPage();
        outcome.code = value("code");
    } else {
        // The provider's text is shown and kept without what could hide or reorder its letters.
        const QString error = neutralName(value("error"));
        const QString description = neutralName(value("error_description"));
        const QString message = description.isEmpty() ? error : description;
        page = oauth::failPage(message);
        outcome.failure =
            error == QLatin1String("access_denied")
                ? QStringLiteral("İzin verilmedi. Hesabı bağlamak için izin ekranında \"İzin ver\"i seçin.")
                : label_ + QStringLiteral(" oturum açmayı reddetti: ") + message;
    }
    // The page goes out before the outcome is delivered, so closing the listener at once
    // does not cut it off.
    socket->write(httpResponse("200 OK", page, true));
    socket->flush();
    socket->disconnectFromHost();
    deliver(std::move(outcome));
}

void OAuthRedirectListener::drop(QTcpSocket *socket)
{
    delete connections_.take(socket);
    socket->disconnect();
    socket->abort();
    socket->deleteLater();
}

void OAuthRedirectListener::deliver(Outcome outcome)
{
    if (outcome_)
        return; // the first outcome wins
    outcome_ = std::move(outcome);
    expiry_.stop();
    Q_EMIT finished();
}
