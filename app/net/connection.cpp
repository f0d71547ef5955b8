#include "net/connection.h"

#include "core/timed_wait.h"
#include "net/net_failure_text.h"

#include <QElapsedTimer>
#include <QSslSocket>
#include <QStringList>

namespace {
// What the socket reads ahead of us in one turn of the event loop.
constexpr qint64 kReadBufferBytes = 1024 * 1024;
} // namespace

namespace net {

namespace {

// Compact the read buffer once this much has been consumed from its front (and it is more than
// half of it), so a long answer is not moved again for every line.
constexpr qsizetype kCompactAfter = 64 * 1024;

QString seconds(std::chrono::milliseconds ms)
{
    return QString::number(double(ms.count()) / 1000.0, 'g', 3);
}

} // namespace

struct Connection::Impl {
    Timeouts timeouts;
    std::chrono::milliseconds idle;
    std::unique_ptr<QSslSocket> socket;
    QByteArray buffer;
    qsizetype pos = 0;     // start of the unread bytes in buffer
    qsizetype scanned = 0; // unread bytes already searched for a line end
    QString host;
    quint16 port = 0;
    QList<QSslError> sslErrors;
    bool closedByUs = false;
    // Shared with waiting coroutines: false once this connection is gone.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    qsizetype unread() const { return buffer.size() - pos; }

    void pull()
    {
        if (!socket || socket->bytesAvailable() <= 0)
            return;
        if (pos == buffer.size()) {
            buffer = socket->readAll();
            pos = 0;
            scanned = 0;
        } else {
            buffer.append(socket->readAll());
        }
    }

    void consumed(qsizetype n)
    {
        pos += n;
        scanned = 0;
        if (pos == buffer.size()) {
            buffer.clear();
            pos = 0;
        } else if (pos > kCompactAfter && pos > buffer.size() / 2) {
            buffer.remove(0, pos);
            pos = 0;
        }
    }

    bool connected() const { return socket && socket->state() == QAbstractSocket::ConnectedState; }

    Error closedError() const
    {
        if (closedByUs || !socket)
            return Error::network(QStringLiteral("bağlantı kapandı"));
        const auto error = socket->error();
        if (error == QAbstractSocket::RemoteHostClosedError || error == QAbstractSocket::UnknownSocketError)
            return Error::network(socketFailureText(QAbstractSocket::RemoteHostClosedError, {}));
        return Error::network(socketFailureText(error, socket->errorString()));
    }

    Error connectError() const
    {
        if (!sslErrors.isEmpty()) {
            QStringList texts;
            for (const QSslError &e : sslErrors)
                texts << certificateFailureText(e.error(), e.errorString());
            texts.removeDuplicates();
            return Error::network(QStringLiteral("sertifika kabul edilmedi: ") + texts.join(QStringLiteral("; ")), true);
        }
        if (!socket)
            return Error::network(QStringLiteral("bağlantı kapandı"));
        if (socket->error() == QAbstractSocket::UnknownSocketError)
            return Error::network(QStringLiteral("bağlantı kurulurken kapandı"));
        return Error::network(socketFailureText(socket->error(), socket->errorString()));
    }

    // Waits until the socket reports anything (data, state, error) or the limit passes. The
    // wake-up is queued: a waiter resumed inside the socket's own signal could end the
    // connection and delete the socket while the signal is still being emitted.
    QCoro::Task<bool> activity(std::chrono::milliseconds limit)
    {
        OneShot shot;
        OneShot *s = &shot;
        QSslSocket *sock = socket.get();
        const auto fire = [s] { s->fire(true); };
        QObject::connect(sock, &QIODevice::readyRead, s, fire, Qt::QueuedConnection);
        QObject::connect(sock, &QAbstractSocket::stateChanged, s, fire, Qt::QueuedConnection);
        QObject::connect(sock, &QAbstractSocket::errorOccurred, s, fire, Qt::QueuedConnection);
        QObject::connect(sock, &QSslSocket::encrypted, s, fire, Qt::QueuedConnection);
        QObject::connect(sock, &QObject::destroyed, s, fire, Qt::QueuedConnection);
        co_return co_await waitForShot(s, limit);
    }

    // Waits for more bytes within the idle limit, which counts from the last bytes that came;
    // throws when the connection closed, went away meanwhile or stayed silent too long.
    QCoro::Task<> moreBytes(QElapsedTimer *idleClock)
    {
        const std::shared_ptr<bool> stillAlive = alive;
        if (!connected())
            throw closedError();
        const auto left = idle - std::chrono::milliseconds(idleClock->elapsed());
        if (left.count() <= 0)
            throw Error::timeout(QStringLiteral("no answer within %1 s").arg(seconds(idle)));
        co_await activity(left);
        if (!*stillAlive)
            throw Error::network(QStringLiteral("bağlantı kapandı"));
        if (socket && socket->bytesAvailable() > 0)
            idleClock->restart();
    }

    // The socket goes away later, from the event loop: this may run inside one of its signals.
    void dropSocket()
    {
        if (!socket)
            return;
        QSslSocket *sock = socket.release();
        // The handler of certificate errors points into this object; waiters' wake-ups stay.
        QObject::disconnect(sock, &QSslSocket::sslErrors, nullptr, nullptr);
        sock->abort();
        sock->deleteLater();
    }
};

Connection::Connection(Timeouts timeouts) : d(std::make_unique<Impl>())
{
    d->timeouts = timeouts;
    d->idle = timeouts.idle;
}

Connection::~Connection()
{
    *d->alive = false;
    d->dropSocket();
}

QCoro::Task<> Connection::open(QString host, quint16 port, bool tls)
{
    d->dropSocket();
    d->host = host;
    d->port = port;
    d->buffer.clear();
    d->pos = 0;
    d->scanned = 0;
    d->sslErrors.clear();
    d->closedByUs = false;
    d->socket = std::make_unique<QSslSocket>();
    QSslSocket *sock = d->socket.get();
    // Without a bound the socket takes in and decrypts whatever the peer has sent by the time
    // the loop looks, tens of megabytes of a large literal in one turn: a stall of the window.
    sock->setReadBufferSize(kReadBufferBytes);
    Impl *impl = d.get();
    QObject::connect(sock, &QSslSocket::sslErrors, sock, [impl](const QList<QSslError> &errors) {
        impl->sslErrors += errors;
    });
    if (tls)
        sock->connectToHostEncrypted(host, port);
    else
        sock->connectToHost(host, port);

    const auto alive = d->alive;
    const auto limit = d->timeouts.connect;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (tls ? sock->isEncrypted() : sock->state() == QAbstractSocket::ConnectedState)
            co_return;
        if (sock->state() == QAbstractSocket::UnconnectedState)
            throw d->connectError();
        const auto left = limit - std::chrono::milliseconds(clock.elapsed());
        if (left.count() <= 0) {
            sock->abort();
            throw Error::timeout(QStringLiteral("no connection to %1:%2 within %3 s").arg(host).arg(port).arg(seconds(limit)));
        }
        co_await d->activity(left);
        if (!*alive)
            throw Error::network(QStringLiteral("bağlantı kapandı"));
    }
}

QCoro::Task<> Connection::startTls()
{
    if (!d->connected())
        throw d->closedError();
    if (bufferedBytes() > 0) {
        abort();
        throw Error::protocol(QStringLiteral("the server sent data ahead of the TLS handshake"));
    }
    QSslSocket *sock = d->socket.get();
    d->sslErrors.clear();
    sock->startClientEncryption();
    const auto alive = d->alive;
    const auto limit = d->timeouts.connect;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (sock->isEncrypted())
            co_return;
        if (sock->state() != QAbstractSocket::ConnectedState)
            throw d->connectError();
        const auto left = limit - std::chrono::milliseconds(clock.elapsed());
        if (left.count() <= 0) {
            sock->abort();
            throw Error::timeout(QStringLiteral("no TLS handshake with %1:%2 within %3 s")
                                     .arg(d->host)
                                     .arg(d->port)
                                     .arg(seconds(limit)));
        }
        co_await d->activity(left);
        if (!*alive)
            throw Error::network(QStringLiteral("bağlantı kapandı"));
    }
}

QCoro::Task<QByteArray> Connection::readLine(qint64 maxLength)
{
    QElapsedTimer idleClock;
    idleClock.start();
    for (;;) {
        d->pull();
        const qsizetype lf = d->buffer.indexOf('\n', d->pos + d->scanned);
        if (lf >= 0) {
            qsizetype end = lf;
            if (end > d->pos && d->buffer.at(end - 1) == '\r')
                --end;
            if (end - d->pos > maxLength)
                throw Error::protocol(QStringLiteral("line longer than %1 bytes").arg(maxLength));
            QByteArray line = d->buffer.mid(d->pos, end - d->pos);
            d->consumed(lf + 1 - d->pos);
            co_return line;
        }
        d->scanned = d->unread();
        // One byte more than the limit is allowed for the CR of a line end still to come.
        if (d->scanned > maxLength + 1)
            throw Error::protocol(QStringLiteral("line longer than %1 bytes").arg(maxLength));
        co_await d->moreBytes(&idleClock);
    }
}

namespace {
constexpr qsizetype kGrowInSteps = 1024 * 1024;
} // namespace

QCoro::Task<QByteArray> Connection::read(qint64 n)
{
    d->pull();
    const qsizetype have = qsizetype(std::min<qint64>(n, d->unread()));
    QByteArray out = d->buffer.mid(d->pos, have);
    d->consumed(have);
    if (out.size() == n)
        co_return out;
    // The buffer is empty now: the rest goes straight from the socket into the result.
    QElapsedTimer idleClock;
    idleClock.start();
    for (;;) {
        QSslSocket *sock = d->socket.get();
        const qint64 available = sock ? sock->bytesAvailable() : 0;
        if (available > 0) {
            const qsizetype chunk = qsizetype(std::min<qint64>(available, n - out.size()));
            const qsizetype old = out.size();
            // Once a megabyte of it has come, the rest is made room for at once: growing a literal
            // of tens of megabytes step by step copies it again at each step, each copy a stall of
            // the event loop. Pages not yet written cost no memory.
            if (old + chunk > kGrowInSteps && out.capacity() < n)
                out.reserve(qsizetype(n));
            out.resize(old + chunk);
            const qint64 got = sock->read(out.data() + old, chunk);
            out.resize(old + qsizetype(std::max<qint64>(got, 0)));
            if (out.size() == n)
                co_return out;
            if (got > 0)
                continue;
        }
        co_await d->moreBytes(&idleClock);
    }
}

QCoro::Task<Connection::SkippedLine> Connection::skipLine()
{
    SkippedLine line;
    qint64 length = 0; // bytes of the line so far, its CR included
    QElapsedTimer idleClock;
    idleClock.start();
    for (;;) {
        d->pull();
        const qsizetype lf = d->buffer.indexOf('\n', d->pos);
        const qsizetype end = lf >= 0 ? lf : d->buffer.size();
        const QByteArrayView bytes = QByteArrayView(d->buffer).sliced(d->pos, end - d->pos);
        if (line.head.size() < kSkipKeep)
            line.head += bytes.first(std::min(bytes.size(), kSkipKeep - line.head.size()));
        line.tail += bytes;
        if (line.tail.size() > 2 * kSkipKeep)
            line.tail = line.tail.right(kSkipKeep + 1); // one more: it may end with the CR
        length += bytes.size();
        if (lf >= 0) {
            d->consumed(lf + 1 - d->pos);
            if (line.tail.endsWith('\r')) {
                line.tail.chop(1);
                if (length <= kSkipKeep)
                    line.head.chop(1);
            }
            line.tail = line.tail.right(kSkipKeep);
            co_return line;
        }
        d->consumed(d->unread());
        co_await d->moreBytes(&idleClock);
    }
}

QCoro::Task<> Connection::skip(qint64 n)
{
    QElapsedTimer idleClock;
    idleClock.start();
    qint64 left = n;
    for (;;) {
        d->pull();
        const qsizetype have = qsizetype(std::min<qint64>(left, d->unread()));
        d->consumed(have);
        left -= have;
        if (left == 0)
            co_return;
        co_await d->moreBytes(&idleClock);
    }
}

void Connection::write(const QByteArray &data)
{
    if (d->socket && d->socket->state() == QAbstractSocket::ConnectedState)
        d->socket->write(data);
}

void Connection::close()
{
    d->closedByUs = true;
    if (d->socket)
        d->socket->disconnectFromHost();
}

void Connection::abort()
{
    d->closedByUs = true;
    if (d->socket)
        d->socket->abort();
}

bool Connection::isEncrypted() const { return d->socket && d->socket->isEncrypted(); }

qint64 Connection::bufferedBytes() const
{
    return d->unread() + (d->socket ? d->socket->bytesAvailable() : 0);
}

void Connection::setIdleTimeout(std::chrono::milliseconds limit) { d->idle = limit; }
std::chrono::milliseconds Connection::idleTimeout() const { return d->idle; }

} // namespace net
