#pragma once
#include "core/export.h"

#include <QByteArray>
#include <QString>
#include <exception>

// Failures of the protocol clients (IMAP, SMTP). The three kinds are what callers tell
// apart. A network failure's text is a Turkish phrase (net/net_failure_text.h) that callers put
// after their own message; the other texts are for the debug output and the callers' messages.
namespace net {

enum class ErrorKind {
    protocol, // the server answered NO/BAD or an SMTP error reply, or spoke something we refuse
    network,  // connecting failed, the connection broke, or TLS failed
    timeout,  // no connection within the connect limit, or no data within the idle limit
};

class TOLVI_EXPORT Error : public std::exception {
public:
    Error(ErrorKind kind, QString message, bool certificate = false);

    static Error protocol(QString serverText) { return Error(ErrorKind::protocol, std::move(serverText)); }
    static Error network(QString text, bool certificate = false)
    {
        return Error(ErrorKind::network, std::move(text), certificate);
    }
    static Error timeout(QString text) { return Error(ErrorKind::timeout, std::move(text)); }
    // A protocol failure of ours: the server's answer is beyond this client's limits or does not
    // follow the grammar, so we did not read it (the server reported nothing).
    static Error refused(QString text)
    {
        Error e(ErrorKind::protocol, std::move(text));
        e.refused_ = true;
        return e;
    }

    ErrorKind kind() const noexcept { return kind_; }
    // For protocol failures the server's own text (without tag and status word); else ours.
    const QString &message() const noexcept { return message_; }
    // A network failure caused by the peer's certificate (not trusted, wrong name, expired).
    bool certificate() const noexcept { return certificate_; }
    bool refused() const noexcept { return refused_; }
    const char *what() const noexcept override { return utf8_.constData(); }

private:
    ErrorKind kind_;
    QString message_;
    bool certificate_;
    bool refused_ = false;
    QByteArray utf8_;
};

} // namespace net
