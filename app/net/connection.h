#pragma once
#include "core/export.h"
#include "net/net_error.h"
#include "net/timeouts.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <memory>
#include <qcoro/qcorotask.h>

class QSslSocket;

namespace net {

// One client connection of a line-based mail protocol (IMAP, SMTP) on QSslSocket, for use from
// coroutines on the event loop. Reads wait for data without blocking; every failure is a
// net::Error:
// - timeout: no connection (TCP and TLS handshake together) within timeouts.connect, or no new
//   bytes within the idle limit while a read waits;
// - network: refused or broken connections (the socket's text), TLS failures (certificate() is
//   true when the peer's certificate was not accepted), the peer closing the connection;
// - protocol: a line longer than asked for, or bytes buffered ahead of a STARTTLS handshake.
// TLS is always verified against the host name with the process's default configuration.
// One reader at a time: callers await each read before starting the next.
class TOLVI_EXPORT Connection {
public:
    explicit Connection(Timeouts timeouts = {});
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Connects to host:port, with TLS from the start when tls is true. Fails at once when the
    // peer refuses, not at the end of the limit.
    QCoro::Task<> open(QString host, quint16 port, bool tls);
    // Upgrades an open plain connection to TLS (after the protocol's STARTTLS answer). Refuses
    // (protocol, and the connection is closed) when the peer already sent bytes that have not
    // been read: they would be taken as if they came over TLS.
    QCoro::Task<> startTls();

    // The next line without its line end (CRLF or a bare LF). Fails (protocol) when no line end
    // comes within maxLength bytes.
    QCoro::Task<QByteArray> readLine(qint64 maxLength);
    // Exactly n bytes (n >= 0). The memory grows with the bytes that arrive, so an announced size
    // alone allocates nothing large (past the first megabyte the whole size is reserved at once,
    // which costs memory only as it is written).
    QCoro::Task<QByteArray> read(qint64 n);
    // What skipLine kept of a line it read past.
    struct SkippedLine {
        QByteArray head; // its first bytes (at most kSkipKeep)
        QByteArray tail; // its last bytes before the line end (at most kSkipKeep)
    };
    static constexpr qsizetype kSkipKeep = 64;
    // Reads past the next line, of any length, without holding it: only its first and last
    // bytes are kept. For answers beyond a protocol's limits that are read to their end so the
    // connection stays in step.
    QCoro::Task<SkippedLine> skipLine();
    // Reads past n bytes (n >= 0) without holding them.
    QCoro::Task<> skip(qint64 n);
    // Queues the bytes for sending; a write failure shows in the next read.
    void write(const QByteArray &data);
    // Sends what is queued, then closes; never fails.
    void close();
    // Closes at once, dropping what is queued; never fails. A waiting read fails (network).
    void abort();

    bool isEncrypted() const;
    // Bytes received and not yet read.
    qint64 bufferedBytes() const;

    // The idle limit of the reads that follow (default: timeouts.idle).
    void setIdleTimeout(std::chrono::milliseconds limit);
    std::chrono::milliseconds idleTimeout() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace net
