/*
 * Plays a script of text entries against each client connection. accept() creates a Session and
 * picks its script; step() then runs entries until one must wait for client bytes or a timer, or
 * until the script is over. readClient() logs the incoming bytes and resumes step(), which takes
 * whole items from the inbox through nextItem(). Mismatches are collected in errors_ instead of
 * failing at once, so a test has to look at errors() itself.
 */
#include "fake_imap_server.h"

#include "test_tls.h"

#include <QPointer>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

namespace {

// Hands out QSslSocket connections, encrypted from the start when asked.
class SslTcpServer : public QTcpServer {
public:
    // Keeps a pointer to the configuration, not a copy, so a later setTlsConfiguration() takes
    // effect for connections that arrive after it. The object must outlive the accepting of
    // connections.
    SslTcpServer(bool tls, const QSslConfiguration *configuration, QObject *parent)
        : QTcpServer(parent), tls_(tls), configuration_(configuration)
    {
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // Set on plain connections too, because "X: starttls" later encrypts with what the socket
        // was given here.
        socket->setSslConfiguration(*configuration_);
        if (tls_)
            socket->startServerEncryption();
        addPendingConnection(socket);
    }

private:
    bool tls_;
    const QSslConfiguration *configuration_;
};

// Reads the size from a literal announcement at the very end of an item: "A1 APPEND Sent {5}" and
// "{5+}" both give 5. Braces elsewhere in the line do not count.
std::optional<qint64> announcedLiteral(const QByteArray &item)
{
    static const QRegularExpression re(QStringLiteral("\\{(\\d{1,12})\\+?\\}$"));
    const auto m = re.match(QString::fromLatin1(item));
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toLongLong();
}

} // namespace

// State of one connection. Sessions stay in sessions_ until the server is destroyed, even after a
// disconnect: received() still needs their logs, the signal and timer lambdas hold raw pointers to
// them, and index is their position in the list.
struct FakeImapServer::Session {
    int index = 0;
    QPointer<QSslSocket> socket;
    QList<QByteArray> script;
    int next = 0;
    QByteArray inbox;
    qint64 pendingLiteral = -1; // the current item starts with a literal of this size
    QByteArray tag;
    QByteArray log;
    bool delayed = false;
    bool silent = false;
    // No more entries will be played: the script ended, the connection was closed or went silent,
    // or an entry failed.
    bool done = false;
};

FakeImapServer::FakeImapServer(Tls tls, QObject *parent)
    : QObject(parent), tls_(tls), tlsConfiguration_(testtls::serverConfiguration())
{
    server_ = new SslTcpServer(tls == Tls::on, &tlsConfiguration_, this);
    connect(server_, &QTcpServer::newConnection, this, &FakeImapServer::accept);
    if (!server_->listen(QHostAddress::LocalHost, 0))
        qFatal("FakeImapServer: cannot listen");
}

FakeImapServer::~FakeImapServer()
{
    for (Session *s : sessions_) {
        if (s->socket)
            s->socket->abort();
        delete s;
    }
}

void FakeImapServer::setScript(QList<QByteArray> script)
{
    defaultScript_ = std::move(script);
    haveDefault_ = true;
}

void FakeImapServer::addScript(QList<QByteArray> script) { scripts_.append(std::move(script)); }

void FakeImapServer::setTlsConfiguration(const QSslConfiguration &configuration) { tlsConfiguration_ = configuration; }

quint16 FakeImapServer::port() const { return server_->serverPort(); }

int FakeImapServer::connectionCount() const { return int(sessions_.size()); }

QByteArray FakeImapServer::received(int connection) const
{
    return connection >= 0 && connection < sessions_.size() ? sessions_[connection]->log : QByteArray();
}

QByteArray FakeImapServer::received() const
{
    QByteArray all;
    for (const Session *s : sessions_)
        all += s->log;
    return all;
}

QStringList FakeImapServer::errors() const { return errors_; }

bool FakeImapServer::allScriptsDone() const
{
    // True as well when no client ever connected, and after a mismatch, which also sets done.
    // Tests that care should check connectionCount() and errors() too.
    for (const Session *s : sessions_)
        if (!s->done)
            return false;
    return true;
}

void FakeImapServer::accept()
{
    while (server_->hasPendingConnections()) {
        auto *socket = qobject_cast<QSslSocket *>(server_->nextPendingConnection());
        if (!socket)
            continue;
        auto *session = new Session;
        session->index = int(sessions_.size());
        session->socket = socket;
        sessions_.append(session);
        if (session->index < scripts_.size()) {
            session->script = scripts_[session->index];
        } else if (haveDefault_) {
            session->script = defaultScript_;
        } else {
            // The session stays in the list, so a connection without a script still counts in
            // connectionCount().
            session->done = true;
            socket->disconnectFromHost();
            continue;
        }
        connect(socket, &QIODevice::readyRead, this, [this, session] { readClient(session); });
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        if (tls_ == Tls::on && !socket->isEncrypted()) {
            // Greet once the handshake is done; an early write would be lost in it.
            connect(socket, &QSslSocket::encrypted, this, [this, session] { step(session); });
            continue;
        }
        step(session);
    }
}

void FakeImapServer::readClient(Session *session)
{
    if (!session->socket)
        return;
    const QByteArray bytes = session->socket->readAll();
    // Logged before the check below, so bytes sent after the script has ended or gone silent still
    // show in received().
    session->log += bytes;
    if (session->silent || session->done)
        return;
    session->inbox += bytes;
    // During a delay the bytes only gather in the inbox; running step() now would play the next
    // entry too early. The timer calls it when the delay is over.
    if (!session->delayed)
        step(session);
}

// Cuts one item off the inbox, or returns nothing and changes nothing when it is incomplete. After
// "A1 APPEND Sent {5}" pendingLiteral is 5, so for "hello" the search for CRLF starts at offset 5.
// A line break inside the literal therefore does not end the item.
std::optional<QByteArray> FakeImapServer::nextItem(Session *session)
{
    QByteArray &in = session->inbox;
    const qsizetype skip = session->pendingLiteral >= 0 ? qsizetype(session->pendingLiteral) : 0;
    if (in.size() < skip)
        return std::nullopt;
    const qsizetype crlf = in.indexOf("\r\n", skip);
    if (crlf < 0)
        return std::nullopt;
    QByteArray item = in.left(crlf);
    in.remove(0, crlf + 2);
    const auto literal = announcedLiteral(item);
    session->pendingLiteral = literal ? *literal : -1;
    return item;
}

// Called after the accept or handshake, on client bytes and after a delay. session->next holds the
// position between calls, so each call goes on where the last one stopped.
void FakeImapServer::step(Session *session)
{
    while (session->socket && !session->done) {
        if (session->next >= session->script.size()) {
            session->done = true;
            Q_EMIT scriptFinished(session->index);
            return;
        }
        const QByteArray entry = session->script[session->next];
        const QByteArray kind = entry.left(3);
        const QByteArray text = entry.mid(3);
        if (kind == "S: " || kind == "W: ") {
            QByteArray out = text;
            // The tag is empty until a C: entry has matched one, so a tagged answer must come
            // after the command it answers.
            out.replace("{tag}", session->tag);
            if (kind == "S: ")
                out += "\r\n";
            session->socket->write(out);
            // Pushes the bytes out now instead of on a later event loop turn, so that they are on
            // their way before a following delay or TLS start.
            session->socket->flush();
            ++session->next;
        } else if (kind == "C: ") {
            // Without a complete item, next is not advanced, and the same entry is tried again
            // when more bytes arrive.
            const auto item = nextItem(session);
            if (!item)
                return; // wait for more from the client
            bool match = false;
            if (text.startsWith("re:")) {
                // The group makes the anchors hold for the whole pattern, so "a|b" matches just
                // "a" or "b". The dot also matches line breaks, which literal data may contain.
                const QRegularExpression re(QStringLiteral("^(?:") + QString::fromUtf8(text.mid(3)) + QStringLiteral(")$"),
                                            QRegularExpression::DotMatchesEverythingOption);
                match = re.match(QString::fromUtf8(*item)).hasMatch();
                // This also applies to literal data: matching "hello world" here makes "hello" the
                // tag. Use an exact entry for such data when the command's tag is still needed.
                if (match)
                    session->tag = item->left(item->indexOf(' ') < 0 ? item->size() : item->indexOf(' '));
            } else if (text.startsWith("{tag}")) {
                // For "{tag} NOOP" the rest to compare is " NOOP", with its space. The item "A1
                // NOOP" has tagEnd 2, so its rest is equal and "A1" becomes the tag. An item that
                // starts with a space has no tag and fails.
                const qsizetype space = item->indexOf(' ');
                const qsizetype tagEnd = space < 0 ? item->size() : space;
                match = tagEnd > 0 && item->mid(tagEnd) == text.mid(5);
                if (match)
                    session->tag = item->left(tagEnd);
            } else {
                match = *item == text;
            }
            if (!match) {
                // The entry number counts from 0, and the client's item is cut to 300 bytes to
                // keep the message readable.
                errors_ << QStringLiteral("connection %1, entry %2: expected \"%3\", got \"%4\"")
                               .arg(session->index)
                               .arg(session->next)
                               .arg(QString::fromUtf8(entry), QString::fromUtf8(item->left(300)));
                session->done = true;
                session->socket->disconnectFromHost();
                return;
            }
            ++session->next;
        } else if (entry == "X: close") {
            ++session->next;
            session->done = true;
            session->socket->disconnectFromHost();
            return;
        } else if (entry == "X: silent") {
            ++session->next;
            // Counts as done for allScriptsDone(), but scriptFinished is not emitted; that signal
            // comes only from running past the last entry.
            session->silent = true;
            session->done = true;
            return;
        } else if (entry.startsWith("X: delay ")) {
            // Advanced before the wait, so the timer resumes with the entry after the delay and
            // does not start it again.
            ++session->next;
            session->delayed = true;
            QTimer::singleShot(entry.mid(9).trimmed().toInt(), this, [this, session] {
                session->delayed = false;
                step(session);
            });
            return;
        } else if (entry == "X: starttls") {
            ++session->next;
            session->socket->startServerEncryption();
        } else {
            errors_ << QStringLiteral("connection %1: unknown script entry \"%2\"")
                           .arg(session->index)
                           .arg(QString::fromUtf8(entry));
            session->done = true;
            session->socket->disconnectFromHost();
            return;
        }
    }
}
