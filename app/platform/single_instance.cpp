#include "platform/single_instance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

namespace {

constexpr int kAskMs = 2000; // the running instance answers on its event loop at once

} // namespace

SingleInstance::SingleInstance(QString folder, QObject *parent) : QObject(parent), folder_(std::move(folder))
{
    if (folder_.isEmpty())
        folder_ = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

SingleInstance::~SingleInstance() = default;

InstanceClaim SingleInstance::claim()
{
    if (!qEnvironmentVariable("TOLVI_DATA_DIR").isEmpty())
        return InstanceClaim::Unlocked;
    QDir().mkpath(folder_);
    const QString lockPath = QDir(folder_).filePath(QStringLiteral("tolvi-mail.lock"));
    const QString socketPath = QDir(folder_).filePath(QStringLiteral("tolvi-mail.socket"));
    lock_ = std::make_unique<QLockFile>(lockPath);
    lock_->setStaleLockTime(0); // stale only when its process is gone, however long it ran
    if (lock_->tryLock(0)) {
        listen(socketPath);
        return InstanceClaim::Owner;
    }
    if (lock_->error() != QLockFile::LockFailedError) {
        // The folder is not writable: run without the lock rather than not at all.
        qWarning("single instance: no lock in %s", qPrintable(folder_));
        return InstanceClaim::Owner;
    }
    lock_.reset();
    // Held by a running instance: ask it to show its window. When it does not listen yet (it is
    // still starting) this start ends all the same.
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (socket.waitForConnected(kAskMs)) {
        socket.write(kRaise);
        socket.waitForBytesWritten(kAskMs);
        socket.disconnectFromServer();
    }
    return InstanceClaim::AnotherRuns;
}

void SingleInstance::listen(const QString &socketPath)
{
    // A socket file left by a crashed holder would refuse the new server.
    QLocalServer::removeServer(socketPath);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socketPath)) {
        qWarning("single instance: cannot listen on %s: %s", qPrintable(socketPath), qPrintable(server_->errorString()));
        return;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *peer = server_->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                // Only the one known request; anything else is read and dropped.
                while (peer->canReadLine())
                    if (peer->readLine() == kRaise)
                        Q_EMIT raiseRequested();
            });
        }
    });
}
