#pragma once
#include "core/export.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <optional>

class QTcpServer;
class QTcpSocket;

// The loopback end of a sign-in: a tiny HTTP/1.1 listener that receives the browser's redirect
// and answers it with a page. It binds only to the loopback addresses, caps the request size,
// drops idle connections and delivers only the first outcome (code, failure or time-out). A
// request without exactly one state, or with another, is answered and ignored: only the browser's
// redirect of this sign-in ends it. At the connection cap the oldest idle connection is dropped
// for a new one.
class TOLVI_EXPORT OAuthRedirectListener : public QObject {
    Q_OBJECT

public:
    struct Outcome {
        QString code;                   // the authorization code when no failure
        std::optional<QString> failure; // the ready message of a failed sign-in
    };

    // expectedState: the state sent with the authorization request; label: the provider's name.
    OAuthRedirectListener(QString expectedState, QString label, std::chrono::milliseconds idleTimeout,
                          QObject *parent = nullptr);
    ~OAuthRedirectListener() override;

    // 127.0.0.1 on a free port, then [::1] on the same port (IPv6 only; its failure is fine).
    // False when not even the IPv4 address can be bound.
    bool listen();
    quint16 port() const;
    bool isListening() const;

    // Ends the sign-in with the time-out failure unless an outcome arrives within limit.
    void expireAfter(std::chrono::milliseconds limit);

    const std::optional<Outcome> &outcome() const { return outcome_; }

    // Stops listening and drops every open connection. Idempotent; also done on destruction.
    void close();

Q_SIGNALS:
    // Once, when the first outcome is set.
    void finished();

private:
    struct Connection;

    void accept(QTcpServer *server);
    void read(QTcpSocket *socket);
    void respond(QTcpSocket *socket, const QByteArray &target);
    void drop(QTcpSocket *socket);
    bool dropOldestIdle();
    void deliver(Outcome outcome);

    QString expectedState_;
    QString label_;
    std::chrono::milliseconds idleTimeout_;
    QTcpServer *v4_ = nullptr;
    QTcpServer *v6_ = nullptr;
    QHash<QTcpSocket *, Connection *> connections_;
    quint64 accepted_ = 0;
    QTimer expiry_;
    std::optional<Outcome> outcome_;
};
