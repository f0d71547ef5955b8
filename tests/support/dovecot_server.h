#pragma once
#include "model/account.h"
#include "model/enums.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class FakeHttpServer;
class QProcess;

// A real IMAP server for tests: one Dovecot instance with its own configuration in a temporary
// folder, listening on 127.0.0.1 at free ports, stopped and removed in the destructor.
//
// - One user, user() / password(), a maildir with "/" as the hierarchy separator. INBOX and
//   the special-use mailboxes Drafts, Sent, Trash, Junk and Archive exist from the start; any
//   other mailbox (for example "Arşiv Eski" or "Projeler/Tolvi") is created on first use by
//   createMailbox() or deliver().
// - plainPort() serves plain text and STARTTLS, tlsPort() TLS from the first byte, both with
//   the loopback certificate of tests/support/certs (call testtls::trustTestCa() in the test).
// - Options::withoutMoveAndUidplus: the server advertises neither MOVE nor UIDPLUS (before or
//   after login). It still accepts the commands if a client sends them regardless.
// - Options::oauth: XOAUTH2 and OAUTHBEARER are offered too; the only valid token is
//   oauthToken(). The server checks tokens against an HTTP endpoint inside the test process,
//   so the test's event loop must run while the server signs a client in (tests/support/wait.h
//   does that).
//
// Server-side changes and checks go through doveadm and take ~30–80 ms each; deliver() and
// deliverMany() write maildir files directly and are fast. Messages get UIDs in the order they
// were delivered, when the server next looks at the mailbox.
//
// start() blocks until both ports accept connections (under a second); the destructor stops the
// server (a few hundred milliseconds) and removes the folder. A test that dies takes its server
// with it. Needs the dovecot and doveadm programs (package dovecot-imapd); runs as root (the
// mail files then belong to uid 65534) or as any other user.
class DovecotServer {
public:
    struct Options {
        bool withoutMoveAndUidplus = false;
        bool oauth = false;
    };

    // One message for deliverMany().
    struct Delivery {
        // The message exactly as it is to be stored. With CRLF line ends RFC822.SIZE is raw.size();
        // with bare LF the server counts each line end as two bytes.
        QByteArray raw;
        QStringList flags; // system flags: "\\Seen", "\\Answered", "\\Flagged", "\\Draft", "\\Deleted"
    };

    struct DoveadmResult {
        int exitCode = -1; // -1 when doveadm could not run or took too long
        QByteArray output; // standard output
        QByteArray errors; // standard error
    };

    explicit DovecotServer(Options options);
    DovecotServer();
    ~DovecotServer();
    DovecotServer(const DovecotServer &) = delete;
    DovecotServer &operator=(const DovecotServer &) = delete;

    // Writes the configuration, starts the server and waits until it listens. False (with the
    // server's log in a qWarning) when it does not come up; a second call does nothing.
    bool start();
    bool isRunning() const;

    QString host() const { return QStringLiteral("localhost"); } // the name in the certificate
    quint16 plainPort() const { return plainPort_; }
    quint16 tlsPort() const { return tlsPort_; }
    QString user() const { return QStringLiteral("ayse@example.com"); }
    QString password() const { return QStringLiteral("Gizli-Parola-42"); }
    QString oauthToken() const { return QStringLiteral("ya29.test-erisim-belirteci"); }

    // An IMAP account of user() on this server: kind imap, password sign-in, host(), the port
    // that matches the security (tlsPort() for ssl, plainPort() otherwise). The SMTP fields are
    // left for the caller.
    Account account(Security imapSecurity = Security::ssl) const;

    // Creates the mailbox (and its parents) unless it exists; subscribed. Paths use "/".
    bool createMailbox(const QString &mailbox);
    // Stores one message in the mailbox, creating the mailbox when it is missing. Without flags
    // the message is new (\Recent); with flags it is stored as already seen by a client.
    bool deliver(const QString &mailbox, const QByteArray &raw, const QStringList &flags = {});
    bool deliverMany(const QString &mailbox, const QList<Delivery> &messages);

    // doveadm with this server's configuration; args follow "-c <config>", e.g.
    // {"mailbox", "status", "-u", user(), "messages", "INBOX"}.
    DoveadmResult doveadm(const QStringList &args) const;

    bool expunge(const QString &mailbox, qint64 uid);
    bool addFlags(const QString &mailbox, qint64 uid, const QStringList &flags);
    bool removeFlags(const QString &mailbox, qint64 uid, const QStringList &flags);
    bool setUidValidity(const QString &mailbox, quint32 uidValidity);
    // The mailbox's UIDs, ascending (empty when it is empty or missing).
    QList<qint64> mailboxUids(const QString &mailbox) const;
    // The message's flags and keywords as the server reports them, e.g. {"\\Seen"}, without the
    // session flag \\Recent; empty when it has none or does not exist.
    QStringList messageFlags(const QString &mailbox, qint64 uid) const;
    // UIDVALIDITY of the mailbox; 0 when it cannot be read.
    quint32 uidValidity(const QString &mailbox) const;

    // The temporary folder, and the last lines of the server's log (for failure messages).
    QString rootPath() const { return dir_.path(); }
    QString logTail(int lines = 40) const;

private:
    bool startOnce();
    void stop();
    bool writeConfig() const;
    QString configPath() const;
    QString mailboxDir(const QString &mailbox);
    bool writeMessage(const QString &dir, const Delivery &message);
    bool changeFlags(const char *verb, const QString &mailbox, qint64 uid, const QStringList &flags);
    void ownByMailUser(const QString &path) const;

    Options options_;
    QTemporaryDir dir_;
    std::unique_ptr<QProcess> process_;
    std::unique_ptr<FakeHttpServer> introspection_;
    quint16 plainPort_ = 0;
    quint16 tlsPort_ = 0;
    unsigned mailUid_ = 0;
    unsigned mailGid_ = 0;
    qint64 sequence_ = 0;                // orders delivered files (and so their UIDs)
    QHash<QString, QString> mailboxDirs_; // mailbox path → its maildir folder
};
