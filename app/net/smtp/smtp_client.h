#pragma once
#include "core/export.h"
#include "net/net_error.h"
#include "net/timeouts.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

namespace smtp {

// A recipient that the server refused at RCPT TO (a protocol failure carrying "<code> <text>").
class TOLVI_EXPORT RecipientRefused : public net::Error {
public:
    RecipientRefused(QString recipient, QString serverText);
    const QString &recipient() const noexcept { return recipient_; }

private:
    QString recipient_;
};

// One SMTP submission connection on the event loop; every failure is a net::Error (an error
// reply is a protocol failure carrying the server's text). TLS is verified with the process's
// default configuration.
class TOLVI_EXPORT Client {
public:
    // Connects (TLS from the start when tls is true), reads the greeting and sends
    // EHLO <ehloDomain>. ehloDomain must be a plain domain (no CR, LF or blanks).
    static QCoro::Task<std::unique_ptr<Client>> connect(QString host, quint16 port, bool tls, QString ehloDomain,
                                                        net::Timeouts timeouts = {});
    ~Client();
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    // STARTTLS, then EHLO again; refuses (protocol) data sent ahead of the handshake.
    QCoro::Task<> startTls();
    QCoro::Task<> authLogin(QString user, QString password);
    QCoro::Task<> authXOAuth2(QString user, QString accessToken);
    // MAIL FROM, one RCPT TO per recipient, DATA with dot-stuffing. message is CRLF text.
    // A refused recipient fails with RecipientRefused.
    // Addresses must be plain addr-specs without control characters (checked; protocol error).
    // beforeFinalDot runs once the server took DATA, just before the message and its final dot
    // are written: from then on the message may have been accepted whatever happens next.
    QCoro::Task<> sendMail(QString from, QStringList recipients, QByteArray message,
                           std::function<void()> beforeFinalDot = {});
    QCoro::Task<> quit();
    void drop(); // never fails

    // EHLO keywords, upper-cased ("STARTTLS", "AUTH", "8BITMIME", …).
    QStringList extensions() const;

private:
    struct Impl;
    explicit Client(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

} // namespace smtp
