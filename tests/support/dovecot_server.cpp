/*
 * Runs a private Dovecot server as a child process in a temporary folder, and changes or reads its
 * mail store from outside IMAP. start() prepares the folders and then lets startOnce() try several
 * times; each try picks new ports, writes them into the configuration and waits until both accept
 * connections. Deliveries are written straight into the maildir, while flag changes, expunges,
 * UIDVALIDITY and the checks go through doveadm, which reads the same configuration file, so
 * start() has to come first. mailboxDir() links the two routes: it asks doveadm for a mailbox's
 * folder and remembers the answer until stop().
 */
#include "dovecot_server.h"

#include "fake_http_server.h"
#include "test_tls.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtDebug>

#include <grp.h>
#include <pwd.h>
#include <csignal>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kStartAttempts = 3;       // a free port may be taken again before the server binds it
constexpr int kReadyTimeoutMs = 15000;  // the first start also builds Dovecot's config cache
// Limit for one doveadm call; once it has passed, doveadm() kills the program and leaves exitCode
// at -1.
constexpr int kDoveadmTimeoutMs = 60000;
// The longest wait between SIGTERM and SIGKILL in stop(), not a fixed delay: a server that ends
// sooner is not waited for.
constexpr int kStopGraceMs = 300;

// The capabilities Dovecot 2.3 advertises after login, less MOVE and UIDPLUS. Setting the list
// replaces the default one; the login stage adds STARTTLS and AUTH= itself.
const char kCapabilitiesWithoutMoveAndUidplus[] =
    "IMAP4rev1 SASL-IR LOGIN-REFERRALS ID ENABLE IDLE SORT SORT=DISPLAY THREAD=REFERENCES THREAD=REFS "
    "THREAD=ORDEREDSUBJECT MULTIAPPEND URL-PARTIAL CATENATE UNSELECT CHILDREN NAMESPACE LIST-EXTENDED "
    "I18NLEVEL=1 CONDSTORE QRESYNC ESEARCH ESORT SEARCHRES WITHIN CONTEXT=SEARCH LIST-STATUS BINARY "
    "SNIPPET=FUZZY PREVIEW=FUZZY PREVIEW STATUS=SIZE SAVEDATE LITERAL+ NOTIFY SPECIAL-USE";

// Mailbox name and special-use attribute. writeConfig() gives each pair a mailbox block with "auto
// = subscribe", so these exist without a createMailbox() call.
const char *const kSpecialUse[][2] = {
    {"Drafts", "\\Drafts"}, {"Sent", "\\Sent"}, {"Trash", "\\Trash"}, {"Junk", "\\Junk"}, {"Archive", "\\Archive"},
};

// Two ports that were free a moment ago (both held at once so they differ).
std::pair<quint16, quint16> freePorts()
{
    // Port 0 lets the system choose. The sockets close when the function returns, so from then on
    // another process can take the ports; startOnce() relies on retries for that. A failed
    // listen() yields port 0, which startOnce() counts as a failed try.
    QTcpServer a, b;
    a.listen(QHostAddress::LocalHost, 0);
    b.listen(QHostAddress::LocalHost, 0);
    return {a.serverPort(), b.serverPort()};
}

// Tests only that a TCP connection is accepted, for at most 250 ms; no IMAP greeting or TLS
// handshake is awaited.
bool accepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    const bool ok = socket.waitForConnected(250);
    socket.abort();
    return ok;
}

// Empty when the user id has no passwd entry.
QString currentUserName()
{
    const passwd *pw = getpwuid(getuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
}

// Maildir flag letters, which must appear in ASCII order after ":2,".
QString maildirFlags(const QStringList &flags)
{
    // Kept in ASCII order of the letters, because the outer loop below walks this table and so
    // fixes the order of the output: {"\\Seen", "\\Flagged"} gives "FS". A new entry must go in at
    // its sorted place.
    static const std::pair<const char *, char> letters[] = {
        {"\\Draft", 'D'}, {"\\Flagged", 'F'}, {"$Forwarded", 'P'}, {"\\Answered", 'R'}, {"\\Seen", 'S'}, {"\\Deleted", 'T'},
    };
    QString out;
    for (const auto &[name, letter] : letters) {
        for (const QString &f : flags) {
            if (f.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
                out += QLatin1Char(letter);
                // A flag listed twice still gives its letter once.
                break;
            }
        }
    }
    // This pass only warns. An unknown flag gets no letter, and the message is still delivered
    // with the others.
    for (const QString &f : flags) {
        bool known = false;
        for (const auto &entry : letters)
            known = known || f.compare(QLatin1String(entry.first), Qt::CaseInsensitive) == 0;
        if (!known)
            qWarning("DovecotServer: flag %s cannot be delivered directly; use addFlags()", qPrintable(f));
    }
    return out;
}

QString currentGroupName()
{
    const group *gr = getgrgid(getgid());
    return gr ? QString::fromLocal8Bit(gr->gr_name) : QString();
}

} // namespace

// QTemporaryDir replaces XXXXXX with random characters. The path is best kept short: the server's
// Unix sockets go under base/ inside it, and Linux limits a socket path to about 108 bytes.
DovecotServer::DovecotServer(Options options) : options_(options), dir_(QDir::tempPath() + QStringLiteral("/dv-XXXXXX"))
{
    if (getuid() == 0) {
        // The mail user cannot be root (LOGIN then answers "initialization failed").
        mailUid_ = 65534;
        mailGid_ = 65534;
    } else {
        mailUid_ = getuid();
        mailGid_ = getgid();
    }
}

DovecotServer::DovecotServer() : DovecotServer(Options{}) {}

DovecotServer::~DovecotServer()
{
    // Stopping comes before the members are destroyed, and dir_ is declared ahead of process_, so
    // the folder is removed only after the server has ended. The destructor is defined here
    // because the header only forward-declares the types held by the unique_ptr members.
    stop();
}

QString DovecotServer::configPath() const
{
    return dir_.filePath(QStringLiteral("dovecot.conf"));
}

bool DovecotServer::isRunning() const
{
    // process_ stays set when the server exits by itself, hence the look at its state as well.
    return process_ && process_->state() != QProcess::NotRunning;
}

// Writes dovecot.conf, the password file and, with oauth, the OAuth2 settings, replacing those of
// an earlier try. plainPort_ and tlsPort_ must be set before the call, and introspection_ must
// exist when oauth is on, since their port numbers go into the text. False when one of the files
// cannot be opened.
bool DovecotServer::writeConfig() const
{
    const QString t = dir_.path();
    QString c;
    auto line = [&c](const QString &text) { c += text + QLatin1Char('\n'); };
    line(QStringLiteral("base_dir = %1/base").arg(t));
    line(QStringLiteral("state_dir = %1/state").arg(t));
    line(QStringLiteral("log_path = %1/dovecot.log").arg(t));
    line(QStringLiteral("instance_name = tolvi-test-%1").arg(QFileInfo(t).fileName()));
    line(QStringLiteral("protocols = imap"));
    line(QStringLiteral("listen = 127.0.0.1"));
    line(QStringLiteral("ssl = yes"));
    // The "<" makes Dovecot read the value from the file; without it the path itself would be
    // taken as the certificate.
    line(QStringLiteral("ssl_cert = <%1").arg(testtls::serverCertPath()));
    line(QStringLiteral("ssl_key = <%1").arg(testtls::serverKeyPath()));
    line(QStringLiteral("ssl_dh = </usr/share/dovecot/dh.pem"));
    // Permits password logins on the plain port before STARTTLS.
    line(QStringLiteral("disable_plaintext_auth = no"));
    // Failed logins are answered at once, so tests of wrong passwords do not wait.
    line(QStringLiteral("auth_failure_delay = 0"));
    line(options_.oauth ? QStringLiteral("auth_mechanisms = plain login xoauth2 oauthbearer")
                        : QStringLiteral("auth_mechanisms = plain login"));
    // Failed logins from one address are otherwise slowed down more and more (auth penalty).
    line(QStringLiteral("service anvil {\n  unix_listener anvil-auth-penalty {\n    mode = 0\n  }\n}"));
    // "~" is the home that the static userdb below returns, so mail ends up in
    // mail/<user>/Maildir, the tree that start() creates.
    line(QStringLiteral("mail_location = maildir:~/Maildir"));
    line(QStringLiteral("mail_fsync = never"));
    if (getuid() != 0) {
        // Without root the server runs every service as the current user, without chroot.
        const QString me = currentUserName();
        line(QStringLiteral("default_internal_user = %1").arg(me));
        line(QStringLiteral("default_login_user = %1").arg(me));
        line(QStringLiteral("default_internal_group = %1").arg(currentGroupName()));
        line(QStringLiteral("service anvil {\n  chroot =\n}"));
        line(QStringLiteral("service imap-login {\n  chroot =\n}"));
    }
    // Handles password mechanisms only, so tokens never reach the password file. arg() fills in %1
    // and leaves %u for Dovecot, which expands it to the full login name, the key used in the
    // users file.
    line(QStringLiteral("passdb {\n  driver = passwd-file\n  mechanisms = plain login\n"
                        "  args = scheme=PLAIN username_format=%u %1/users\n}")
             .arg(t));
    if (options_.oauth)
        line(QStringLiteral("passdb {\n  driver = oauth2\n  mechanisms = xoauth2 oauthbearer\n"
                            "  args = %1/oauth2.conf.ext\n}")
                 .arg(t));
    // Gives every user the same uid and gid and a home built from the login name. The home pattern
    // must stay in step with the path in start(). allow_all_users skips the check that a passdb
    // knows the user.
    line(QStringLiteral("userdb {\n  driver = static\n  args = uid=%1 gid=%2 home=%3/mail/%u allow_all_users=yes\n}")
             .arg(mailUid_)
             .arg(mailGid_)
             .arg(t));
    // This block stays open until the lone "}" after the loop, so that the special-use mailboxes
    // fall inside the namespace. The separator is what lets callers write paths such as "a/b".
    line(QStringLiteral("namespace inbox {\n  inbox = yes\n  separator = /"));
    for (const auto &[name, use] : kSpecialUse)
        line(QStringLiteral("  mailbox %1 {\n    special_use = %2\n    auto = subscribe\n  }")
                 .arg(QLatin1String(name), QLatin1String(use)));
    line(QStringLiteral("}"));
    line(QStringLiteral("service imap-login {\n  inet_listener imap {\n    port = %1\n  }\n"
                        "  inet_listener imaps {\n    port = %2\n    ssl = yes\n  }\n}")
             .arg(plainPort_)
             .arg(tlsPort_));
    if (options_.withoutMoveAndUidplus)
        line(QStringLiteral("protocol imap {\n  imap_capability = %1\n}")
                 .arg(QLatin1String(kCapabilitiesWithoutMoveAndUidplus)));

    QFile conf(configPath());
    if (!conf.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    conf.write(c.toUtf8());
    conf.close();

    QFile users(dir_.filePath(QStringLiteral("users")));
    if (!users.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A passwd-file entry: name, password with its scheme, then six empty fields. The uid, gid and
    // home can be empty because the userdb above supplies them.
    users.write((user() + QStringLiteral(":{PLAIN}") + password() + QStringLiteral("::::::\n")).toUtf8());
    users.close();

    if (options_.oauth) {
        QFile ext(dir_.filePath(QStringLiteral("oauth2.conf.ext")));
        if (!ext.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        // The attribute names and the value "true" must match the JSON that the /introspect
        // handler in start() returns, otherwise a valid token is refused.
        ext.write(QStringLiteral("introspection_mode = post\n"
                                 "introspection_url = http://127.0.0.1:%1/introspect\n"
                                 "force_introspection = yes\n"
                                 "username_attribute = username\n"
                                 "active_attribute = active\n"
                                 "active_value = true\n")
                      .arg(introspection_->port())
                      .toUtf8());
    }
    return true;
}

// Does nothing unless run as root, because files made by any other user already belong to the mail
// user. A failed chown is only logged, and the caller carries on.
void DovecotServer::ownByMailUser(const QString &path) const
{
    if (getuid() != 0)
        return;
    if (::chown(QFile::encodeName(path).constData(), mailUid_, mailGid_) != 0)
        qWarning("DovecotServer: chown %s failed", qPrintable(path));
}

bool DovecotServer::start()
{
    if (isRunning())
        return true;
    if (!dir_.isValid()) {
        qWarning("DovecotServer: no temporary folder");
        return false;
    }
    // The services that run as the mail user and the auth user must reach the folder.
    ::chmod(QFile::encodeName(dir_.path()).constData(), 0755);
    const QString t = dir_.path();
    for (const char *sub : {"base", "state"})
        QDir().mkpath(t + QLatin1Char('/') + QLatin1String(sub));
    // Must equal the home in the userdb line of writeConfig(), with %u replaced by user().
    const QString home = t + QStringLiteral("/mail/") + user();
    for (const char *sub : {"cur", "new", "tmp"})
        QDir().mkpath(home + QStringLiteral("/Maildir/") + QLatin1String(sub));
    // Every level is listed because chown changes one entry at a time, and as root mkpath() has
    // just made them all root's.
    for (const QString &p : {t + QStringLiteral("/mail"), home, home + QStringLiteral("/Maildir"),
                             home + QStringLiteral("/Maildir/cur"), home + QStringLiteral("/Maildir/new"),
                             home + QStringLiteral("/Maildir/tmp")})
        ownByMailUser(p);

    // Created once and kept through stop(), so its port is the same in every try and after a
    // restart.
    if (options_.oauth && !introspection_) {
        introspection_ = std::make_unique<FakeHttpServer>(FakeHttpServer::Tls::off);
        // The handler holds copies of these two values and so does not depend on this object.
        const QString token = oauthToken();
        const QString name = user();
        introspection_->route("POST", QStringLiteral("/introspect"), [token, name](const FakeRequest &request) {
            // The token is accepted either as the form field "token" or as a bearer token in the
            // Authorization header.
            const QByteArray bearer = request.headers.value("authorization");
            const bool valid = request.formValue(QStringLiteral("token")) == token ||
                               bearer == "Bearer " + token.toUtf8();
            if (!valid)
                return FakeResponse::json(R"({"active": false})");
            // The name returned is user(), so a token login opens the same maildir as a password
            // login.
            return FakeResponse::json(QStringLiteral(R"({"active": true, "username": "%1"})").arg(name).toUtf8());
        });
    }

    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        // A port lost to another process is made good by the next try, which picks a new pair.
        if (startOnce())
            return true;
    }
    qWarning("DovecotServer: the server did not start. Log:\n%s", qPrintable(logTail()));
    return false;
}

bool DovecotServer::startOnce()
{
    // Clears away a server that has exited by itself, along with the cached mailbox folders.
    stop();
    std::tie(plainPort_, tlsPort_) = freePorts();
    // The ports have to be chosen before writeConfig(), which puts them in the file.
    if (plainPort_ == 0 || tlsPort_ == 0 || !writeConfig())
        return false;

    process_ = std::make_unique<QProcess>();
    // Files, not pipes: the server keeps inherited output open for as long as it runs.
    process_->setStandardInputFile(QProcess::nullDevice());
    // Both streams share one file, opened for appending so that neither overwrites the other and
    // the output of earlier tries stays there for logTail().
    process_->setStandardOutputFile(dir_.filePath(QStringLiteral("stdout.log")), QIODevice::Append);
    process_->setStandardErrorFile(dir_.filePath(QStringLiteral("stdout.log")), QIODevice::Append);
    // A test that crashes or is killed must not leave its server running.
    process_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // -F: stay in the foreground, so the server is our child and stops with us.
    process_->start(QStringLiteral("dovecot"), {QStringLiteral("-F"), QStringLiteral("-c"), configPath()});
    // False when the program could not be launched, for example because it is not installed. A
    // server that starts and then rejects its configuration is caught in the loop below.
    if (!process_->waitForStarted(5000)) {
        qWarning("DovecotServer: cannot run dovecot: %s", qPrintable(process_->errorString()));
        process_.reset();
        return false;
    }
    const QDeadlineTimer deadline(kReadyTimeoutMs);
    // Each round probes both ports and then waits up to 20 ms for the process to end, which also
    // serves as the pause between probes.
    while (!deadline.hasExpired()) {
        if (accepts(plainPort_) && accepts(tlsPort_))
            return true;
        // Also notices a server that gave up (a port taken, a configuration error).
        if (process_->waitForFinished(20) || process_->state() == QProcess::NotRunning)
            break;
    }
    // Reached on timeout or early exit. Resetting process_ here makes isRunning() false again.
    stop();
    return false;
}

void DovecotServer::stop()
{
    // Nothing to do before the first start or after an earlier stop, so startOnce() and the
    // destructor can call this without checking.
    if (!process_)
        return;
    if (process_->state() != QProcess::NotRunning) {
        // SIGTERM lets the master stop its services, which can take seconds; the rest is cut
        // short, and the services exit on their own when the master is gone.
        process_->terminate();
        if (!process_->waitForFinished(kStopGraceMs)) {
            // The second wait collects the killed process before its QProcess is destroyed.
            process_->kill();
            process_->waitForFinished(2000);
        }
    }
    process_.reset();
    // Only the remembered paths go; the mail files stay in dir_ and are found again after a
    // restart.
    mailboxDirs_.clear();
}

// Joins stdout.log and dovecot.log in that order and keeps the last lines, so the server's own log
// takes precedence. With lines = 40 and 10 lines in dovecot.log, the other 30 come from
// stdout.log. Empty lines are dropped and a file that cannot be opened is skipped.
QString DovecotServer::logTail(int lines) const
{
    QString text;
    for (const char *name : {"stdout.log", "dovecot.log"}) {
        QFile f(dir_.filePath(QLatin1String(name)));
        if (f.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(f.readAll());
    }
    QStringList all = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (all.size() > lines)
        all = all.mid(all.size() - lines);
    return all.join(QLatin1Char('\n'));
}

// Blocks until doveadm ends. The configuration file must already exist, so call it after start().
DovecotServer::DoveadmResult DovecotServer::doveadm(const QStringList &args) const
{
    DoveadmResult result;
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral("doveadm"), QStringList{QStringLiteral("-c"), configPath()} + args);
    // Also true when the program could not be started or crashed. exitCode then keeps its -1 and
    // output stays empty, so callers that test for 0 see a failure.
    if (!p.waitForFinished(kDoveadmTimeoutMs) || p.exitStatus() != QProcess::NormalExit) {
        p.kill();
        p.waitForFinished(1000);
        result.errors = p.readAllStandardError();
        return result;
    }
    result.exitCode = p.exitCode();
    result.output = p.readAllStandardOutput();
    result.errors = p.readAllStandardError();
    return result;
}

// Call after start(): the ports are 0 until then and can change with each new start.
Account DovecotServer::account(Security imapSecurity) const
{
    Account a;
    a.kind = AccountKind::imap;
    a.auth = AuthType::password;
    a.email = user();
    a.username = user();
    a.displayName = QStringLiteral("Ayşe Yılmaz");
    a.imapHost = host();
    a.imapSecurity = imapSecurity;
    a.imapPort = imapSecurity == Security::ssl ? tlsPort_ : plainPort_;
    return a;
}

bool DovecotServer::createMailbox(const QString &mailbox)
{
    // mailboxDir() creates a missing mailbox while looking up its folder, so a non-empty path
    // means that it exists.
    return !mailboxDir(mailbox).isEmpty();
}

// Looks in the cache, then asks doveadm for the path, and creates the mailbox if there is no
// folder at that path. Only successes are cached, so a failed lookup is tried again next time.
// Empty on failure.
QString DovecotServer::mailboxDir(const QString &mailbox)
{
    const auto cached = mailboxDirs_.constFind(mailbox);
    if (cached != mailboxDirs_.constEnd())
        return *cached;
    if (!isRunning()) {
        qWarning("DovecotServer: not started");
        return {};
    }
    // The server names the folder itself (Maildir++ with modified UTF-7 names: "Arşiv" lives in
    // ".Ar&AV8-iv", "a/b" in ".a.b").
    const DoveadmResult path = doveadm({QStringLiteral("mailbox"), QStringLiteral("path"), QStringLiteral("-u"), user(), mailbox});
    const QString dir = QString::fromUtf8(path.output).trimmed();
    if (path.exitCode != 0 || dir.isEmpty()) {
        qWarning("DovecotServer: no folder for mailbox %s: %s", qPrintable(mailbox), path.errors.constData());
        return {};
    }
    if (!QFileInfo::exists(dir + QStringLiteral("/cur"))) {
        const DoveadmResult created =
            doveadm({QStringLiteral("mailbox"), QStringLiteral("create"), QStringLiteral("-s"), QStringLiteral("-u"), user(), mailbox});
        // The folder decides, not the exit code of the create command, whose error text is used
        // only in the warning.
        if (!QFileInfo::exists(dir + QStringLiteral("/cur"))) {
            qWarning("DovecotServer: cannot create mailbox %s: %s", qPrintable(mailbox), created.errors.constData());
            return {};
        }
    }
    // writeMessage() needs tmp/ and one of the other two. They must belong to the mail user, since
    // the server moves messages from new/ to cur/ and renames them when flags change.
    for (const char *sub : {"cur", "new", "tmp"}) {
        const QString p = dir + QLatin1Char('/') + QLatin1String(sub);
        QDir().mkpath(p);
        ownByMailUser(p);
    }
    mailboxDirs_.insert(mailbox, dir);
    return dir;
}

bool DovecotServer::writeMessage(const QString &dir, const Delivery &message)
{
    // The server numbers new files by the time in their names, so a rising counter in place of
    // the time keeps UIDs in delivery order.
    ++sequence_;
    // The first message from process 4321 is named "1500000001.M1P4321.tolvi-test". stop() does
    // not reset sequence_, so names stay unique and ascending after a restart.
    const QString base = QStringLiteral("%1.M%2P%3.tolvi-test")
                             .arg(1500000000 + sequence_)
                             .arg(sequence_ % 1000000)
                             .arg(QCoreApplication::applicationPid());
    const QString flags = maildirFlags(message.flags);
    // The list itself decides, not the letters: {"\\Seen", "\\Answered"} goes to cur/ with
    // ":2,RS", and a list of only unknown flags also goes to cur/, with a bare ":2,".
    const QString target = message.flags.isEmpty() ? dir + QStringLiteral("/new/") + base
                                                   : dir + QStringLiteral("/cur/") + base + QStringLiteral(":2,") + flags;
    // Written in tmp/ and renamed, as a delivery agent does, so the server never sees half a file.
    const QString temp = dir + QStringLiteral("/tmp/") + base;
    QFile f(temp);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(message.raw) != message.raw.size()) {
        qWarning("DovecotServer: cannot write %s", qPrintable(temp));
        return false;
    }
    // Closing writes out buffered data, and the owner is set while the file is still in tmp/; both
    // must come before the rename that shows it to the server.
    f.close();
    ownByMailUser(temp);
    // tmp/ lies in the same maildir as the target, so the rename stays within one file system and
    // happens in a single step.
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0) {
        qWarning("DovecotServer: cannot move %s", qPrintable(temp));
        return false;
    }
    return true;
}

bool DovecotServer::deliver(const QString &mailbox, const QByteArray &raw, const QStringList &flags)
{
    return deliverMany(mailbox, {Delivery{raw, flags}});
}

// Looks the folder up once for the whole batch. It stops at the first failure, and messages
// written before that stay delivered. An empty list still creates the mailbox.
bool DovecotServer::deliverMany(const QString &mailbox, const QList<Delivery> &messages)
{
    const QString dir = mailboxDir(mailbox);
    if (dir.isEmpty())
        return false;
    for (const Delivery &m : messages) {
        if (!writeMessage(dir, m))
            return false;
    }
    return true;
}

// The words after the user form a doveadm search query that narrows the command to one UID in one
// mailbox.
bool DovecotServer::expunge(const QString &mailbox, qint64 uid)
{
    const DoveadmResult r = doveadm({QStringLiteral("expunge"), QStringLiteral("-u"), user(), QStringLiteral("mailbox"), mailbox,
                                     QStringLiteral("uid"), QString::number(uid)});
    if (r.exitCode != 0)
        qWarning("DovecotServer: expunge failed: %s", r.errors.constData());
    return r.exitCode == 0;
}

// verb is doveadm's subcommand, "add" or "remove" here. The flags travel as one argument separated
// by spaces, for example "\Seen \Flagged". Keywords without a maildir letter in maildirFlags() can
// be set this way.
bool DovecotServer::changeFlags(const char *verb, const QString &mailbox, qint64 uid, const QStringList &flags)
{
    QStringList args{QStringLiteral("flags"), QLatin1String(verb), QStringLiteral("-u"), user(), flags.join(QLatin1Char(' ')),
                     QStringLiteral("mailbox"), mailbox, QStringLiteral("uid"), QString::number(uid)};
    const DoveadmResult r = doveadm(args);
    if (r.exitCode != 0)
        qWarning("DovecotServer: flags %s failed: %s", verb, r.errors.constData());
    return r.exitCode == 0;
}

bool DovecotServer::addFlags(const QString &mailbox, qint64 uid, const QStringList &flags)
{
    return changeFlags("add", mailbox, uid, flags);
}

bool DovecotServer::removeFlags(const QString &mailbox, qint64 uid, const QStringList &flags)
{
    return changeFlags("remove", mailbox, uid, flags);
}

// In IMAP a new UIDVALIDITY tells clients that the UIDs they remember no longer hold, so a test
// can force a full resync with this.
bool DovecotServer::setUidValidity(const QString &mailbox, quint32 uidValidity)
{
    const DoveadmResult r = doveadm({QStringLiteral("mailbox"), QStringLiteral("update"), QStringLiteral("-u"), user(),
                                     QStringLiteral("--uid-validity"), QString::number(uidValidity), mailbox});
    if (r.exitCode != 0)
        qWarning("DovecotServer: uid validity update failed: %s", r.errors.constData());
    return r.exitCode == 0;
}

QList<qint64> DovecotServer::mailboxUids(const QString &mailbox) const
{
    // Tab format: a header line ("uid"), then one value a line.
    const DoveadmResult r = doveadm({QStringLiteral("-f"), QStringLiteral("tab"), QStringLiteral("fetch"), QStringLiteral("-u"),
                                     user(), QStringLiteral("uid"), QStringLiteral("mailbox"), mailbox, QStringLiteral("all")});
    QList<qint64> uids;
    for (const QByteArray &line : r.output.split('\n')) {
        bool ok = false;
        // The header and the empty piece after the last line end do not parse as numbers and are
        // skipped: "uid\n3\n5\n" gives {3, 5}. A failed doveadm call has no output and gives an
        // empty list, just like an empty mailbox.
        const qint64 uid = line.trimmed().toLongLong(&ok);
        if (ok)
            uids.append(uid);
    }
    std::sort(uids.begin(), uids.end());
    return uids;
}

QStringList DovecotServer::messageFlags(const QString &mailbox, qint64 uid) const
{
    const DoveadmResult r = doveadm({QStringLiteral("-f"), QStringLiteral("tab"), QStringLiteral("fetch"), QStringLiteral("-u"),
                                     user(), QStringLiteral("flags"), QStringLiteral("mailbox"), mailbox, QStringLiteral("uid"),
                                     QString::number(uid)});
    const QList<QByteArray> lines = r.output.split('\n');
    // Empty output splits into a single piece, so a failed call ends here.
    if (lines.size() < 2)
        return {};
    // The second line holds the values: "flags\n\Seen \Recent\n" gives {"\\Seen"}. When only the
    // header is printed, the second piece is empty and so is the list.
    QStringList flags = QString::fromUtf8(lines.at(1)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    flags.removeAll(QStringLiteral("\\Recent"));
    return flags;
}

// Takes the last column of the second line: "INBOX<TAB>1700000000" gives 1700000000. Text that is
// not a number also gives 0, because toUInt() returns that on failure.
quint32 DovecotServer::uidValidity(const QString &mailbox) const
{
    const DoveadmResult r = doveadm({QStringLiteral("-f"), QStringLiteral("tab"), QStringLiteral("mailbox"), QStringLiteral("status"),
                                     QStringLiteral("-u"), user(), QStringLiteral("uidvalidity"), mailbox});
    const QList<QByteArray> lines = r.output.split('\n');
    // Tab format: "mailbox<TAB>uidvalidity", then the values.
    return lines.size() < 2 ? 0 : lines.at(1).split('\t').constLast().trimmed().toUInt();
}
