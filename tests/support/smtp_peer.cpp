/*
 * Runs a Python SMTP server as a child process and works with it through a temporary folder. The
 * server reports its ports in one line on standard output, and each accepted message is read back
 * from a msg-*.json file. The files "hold" and "refused" in the same folder steer its answers.
 * Both ports stay 0 until start() has read that line, so it comes before any use of them.
 */
#include "smtp_peer.h"

#include "test_tls.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

constexpr int kReadyTimeoutMs = 15000;

// Debian's interpreter: another python3 earlier on PATH may not see the aiosmtpd package.
QString python()
{
    const QString system = QStringLiteral("/usr/bin/python3");
    if (QFileInfo(system).isExecutable())
        return system;
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

QString scriptPath() { return QDir(testtls::certsDir()).absoluteFilePath(QStringLiteral("../smtp_peer.py")); }

} // namespace

SmtpPeer::SmtpPeer(Options options) : options_(options) {}
SmtpPeer::SmtpPeer() : SmtpPeer(Options{}) {}

// Each harder step is taken only when the wait before it ran out, so this blocks for at most about
// 3 + 3 + 2 = 8 seconds. The folder outlives the process, because dir_ is declared before process_
// and so destroyed after it.
SmtpPeer::~SmtpPeer()
{
    if (!process_)
        return;
    if (process_->state() != QProcess::NotRunning) {
        process_->closeWriteChannel(); // the server ends when its input closes
        if (!process_->waitForFinished(3000)) {
            process_->terminate();
            if (!process_->waitForFinished(3000)) {
                process_->kill();
                process_->waitForFinished(2000);
            }
        }
    }
}

bool SmtpPeer::start()
{
    // process_ is kept after a failed start as well, so a later call reports the state and does
    // not launch a second server.
    if (process_)
        return isRunning();
    if (!dir_.isValid())
        return false;
    // Standard error goes to a file so that it cannot mix with the port line and can still be
    // quoted when the start fails.
    const QString log = dir_.filePath(QStringLiteral("server.log"));
    process_ = std::make_unique<QProcess>();
    // Standard output stays a pipe: the server writes its ports there as one line when ready.
    process_->setStandardErrorFile(log);
    QStringList args{scriptPath(),
                     QStringLiteral("--folder"), dir_.path(),
                     QStringLiteral("--user"), user(),
                     QStringLiteral("--password"), password(),
                     QStringLiteral("--token"), token(),
                     QStringLiteral("--cert"), testtls::serverCertPath(),
                     QStringLiteral("--key"), testtls::serverKeyPath()};
    if (!options_.requireAuth)
        args << QStringLiteral("--no-auth-required");
    if (options_.plainAuth)
        args << QStringLiteral("--plain-auth");
    process_->start(python(), args);
    if (!process_->waitForStarted(5000)) {
        qWarning("SmtpPeer: cannot run python3: %s", qPrintable(process_->errorString()));
        return false;
    }
    const QDeadlineTimer deadline(kReadyTimeoutMs);
    // Data may arrive with only part of the line, so this loops until a whole one is there, each
    // time waiting only for what is left of the deadline. A server that exits early ends the loop
    // at once.
    while (!process_->canReadLine() && process_->state() != QProcess::NotRunning && !deadline.hasExpired())
        process_->waitForReadyRead(int(deadline.remainingTime()));
    const QByteArray line = process_->canReadLine() ? process_->readLine() : process_->readAll();
    const QJsonObject ports = QJsonDocument::fromJson(line).object();
    // Output that is not a JSON object gives an empty one, whose missing members read as 0, so the
    // check below also covers garbage and silence.
    plainPort_ = quint16(ports.value(QStringLiteral("plain")).toInt());
    tlsPort_ = quint16(ports.value(QStringLiteral("tls")).toInt());
    if (plainPort_ && tlsPort_)
        return true;
    QFile f(log);
    f.open(QIODevice::ReadOnly);
    qWarning("SmtpPeer: the server did not start. Output:\n%s%s", line.constData(), f.readAll().constData());
    return false;
}

bool SmtpPeer::isRunning() const { return process_ && process_->state() != QProcess::NotRunning && tlsPort_; }

QList<SmtpPeer::Message> SmtpPeer::messages() const
{
    QList<Message> out;
    const QStringList names =
        QDir(dir_.path()).entryList({QStringLiteral("msg-*.json")}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        QFile f(dir_.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
        Message m;
        m.from = o.value(QStringLiteral("from")).toString();
        for (const QJsonValue &v : o.value(QStringLiteral("to")).toArray())
            m.recipients << v.toString();
        m.login = o.value(QStringLiteral("login")).toString();
        // The raw message bytes travel as Base64, since a JSON string holds text only.
        m.data = QByteArray::fromBase64(o.value(QStringLiteral("data")).toString().toLatin1());
        out.append(m);
    }
    return out;
}

void SmtpPeer::clear()
{
    QDir dir(dir_.path());
    for (const QString &name : dir.entryList({QStringLiteral("msg-*.json")}, QDir::Files))
        dir.remove(name);
}

void SmtpPeer::setHoldAfterData(bool on)
{
    const QString path = dir_.filePath(QStringLiteral("hold"));
    if (!on) {
        QFile::remove(path);
        return;
    }
    // Only the presence of the file matters here: opening it creates it, and nothing is written.
    QFile f(path);
    f.open(QIODevice::WriteOnly);
}

void SmtpPeer::setRefusedRecipients(const QStringList &addresses)
{
    // QSaveFile puts the new list in place on commit(), so a reader finds the old list or the new
    // one, not half of one.
    QSaveFile f(dir_.filePath(QStringLiteral("refused")));
    if (!f.open(QIODevice::WriteOnly))
        return;
    f.write(addresses.join(u'\n').toUtf8() + '\n');
    f.commit();
}
