#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class QProcess;

// A real SMTP submission server for tests: Debian's python3-aiosmtpd (tests/support/smtp_peer.py)
// as a child process, on 127.0.0.1 at free ports it picks itself, stopped by PID in the destructor.
//
// - plainPort(): plain text with STARTTLS; AUTH is offered only after STARTTLS, unless
//   Options::plainAuth.
// - tlsPort(): TLS from the first byte.
//   Both use the loopback certificate of tests/support/certs (call testtls::trustTestCa()) and
//   answer to host() ("localhost", the name in the certificate).
// - AUTH LOGIN and PLAIN accept user() / password(); AUTH XOAUTH2 accepts user() with the bearer
//   token(). A wrong token gets the providers' form: a 334 challenge with JSON details, then
//   "535 5.7.8 …" after the client's empty line.
// - Unless Options::requireAuth is false, MAIL FROM before AUTH gets 530.
// - Recipients in setRefusedRecipients() (case-insensitive) get "550 5.1.1 …" at RCPT TO; one
//   given as "<address> <code>" gets that code ("450 4.2.1 …" for a 4xx).
// - setHoldAfterData(true): the server stores a message and holds back its 250 until turned off.
// - messages() lists every accepted message in order: envelope sender, recipients, the signed-in
//   user and the DATA bytes as received (dot-stuffing undone, CRLF kept); clear() forgets them.
//
// start() blocks until both listeners accept (about half a second).
class SmtpPeer {
public:
    struct Options {
        bool requireAuth = true;
        QString token; // the XOAUTH2 token taken; '' : token()
        bool plainAuth = false; // AUTH also on plainPort() without STARTTLS (a server on this machine)
    };
    struct Message {
        QString from;
        QStringList recipients;
        QString login; // '' when the client did not sign in
        QByteArray data;
    };

    explicit SmtpPeer(Options options);
    SmtpPeer();
    ~SmtpPeer();
    SmtpPeer(const SmtpPeer &) = delete;
    SmtpPeer &operator=(const SmtpPeer &) = delete;

    // Starts the server and waits until it listens. False (with its output in a qWarning) when
    // it does not come up; a second call does nothing.
    bool start();
    bool isRunning() const;

    QString host() const { return QStringLiteral("localhost"); }
    quint16 plainPort() const { return plainPort_; }
    quint16 tlsPort() const { return tlsPort_; }
    QString user() const { return QStringLiteral("ayse@example.com"); }
    QString password() const { return QStringLiteral("Gizli-Parola-42"); } // the Dovecot fixture's too, so one account signs in to both
    QString token() const
    {
        return options_.token.isEmpty() ? QStringLiteral("ya29.smtp-erisim-belirteci") : options_.token;
    }

    QList<Message> messages() const;
    void clear();
    // Takes effect from the next RCPT TO.
    void setRefusedRecipients(const QStringList &addresses);
    // On: a message is stored once its final dot arrived, but its reply waits until off.
    void setHoldAfterData(bool on);

private:
    Options options_;
    QTemporaryDir dir_;
    std::unique_ptr<QProcess> process_;
    quint16 plainPort_ = 0;
    quint16 tlsPort_ = 0;
};
