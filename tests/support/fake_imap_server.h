#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <optional>

class QTcpSocket;

// A scripted IMAP server on 127.0.0.1 (a free port) for the tests of IMAP clients. Each
// connection plays a script, one entry after the other:
//
//   "S: <text>"     write <text> and CRLF. Literals are written as given, so
//                   "S: * 1 FETCH (BODY[] {5}\r\nhello)" sends a 5-byte literal.
//   "W: <bytes>"    write the bytes as they are (no CRLF added); with "X: delay" between two
//                   W: entries an answer reaches the client in several TCP writes.
//   "C: <text>"     wait for the client's next item and compare it exactly. "{tag}" at the
//                   start matches the client's tag and remembers it; "{tag}" in later S:/W:
//                   entries writes the remembered tag.
//   "C: re:<regex>" the same, compared as a whole-item regular expression (QRegularExpression);
//                   the item's first word is remembered as the tag.
//   "X: close"      close the connection (after what was written).
//   "X: silent"     from here on read and answer nothing, connection left open.
//   "X: delay <ms>" wait before the next entry (a timer; nothing sleeps).
//   "X: starttls"   start TLS on this connection as the server (the test certificate, or the
//                   one given with setTlsConfiguration).
//
// The client's items: what it writes is cut at CRLF; a line that ends with a literal
// announcement ("{n}" or "{n+}") is one item, then the n literal bytes together with the rest
// of the line up to CRLF are the next (for APPEND: "C: {tag} APPEND \"Sent\" (\\Seen) {5}",
// "S: + go", "C: hello"). The CRLF that ends an item is not part of it.
//
// A client item that differs from the script is recorded in errors() and the connection is
// closed. When the script ends, the server goes silent. Every byte the client sent is kept in
// received() for checks of the exact wire text.
//
// Connection k plays the k-th script given with addScript; later connections (or all, without
// addScript) play the one of setScript. With neither, a connection is closed at once.
class FakeImapServer : public QObject {
    Q_OBJECT

public:
    enum class Tls {
        off, // plain; "X: starttls" upgrades
        on   // TLS from the first byte
    };
    explicit FakeImapServer(Tls tls = Tls::off, QObject *parent = nullptr);
    ~FakeImapServer() override;

    void setScript(QList<QByteArray> script);
    void addScript(QList<QByteArray> script);
    // The server side of TLS (default testtls::serverConfiguration()).
    void setTlsConfiguration(const QSslConfiguration &configuration);

    quint16 port() const;
    int connectionCount() const;
    // Bytes received from the client on connection k (0-based), or on all connections in order.
    QByteArray received(int connection) const;
    QByteArray received() const;
    // Mismatches between the client and the scripts; empty when all went as scripted.
    QStringList errors() const;
    // True when every started connection reached the end of its script (or a close).
    bool allScriptsDone() const;

Q_SIGNALS:
    void scriptFinished(int connection);

private:
    struct Session;

    void accept();
    void step(Session *session);
    void readClient(Session *session);
    std::optional<QByteArray> nextItem(Session *session);

    class QTcpServer *server_ = nullptr;
    Tls tls_;
    QSslConfiguration tlsConfiguration_;
    QList<QByteArray> defaultScript_;
    bool haveDefault_ = false;
    QList<QList<QByteArray>> scripts_;
    QList<Session *> sessions_;
    QStringList errors_;
};
