#pragma once
#include "core/export.h"
#include "platform/instance_claim.h"

#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLockFile;

// One instance per user session on Linux: a lock file and a local socket in the per-user runtime
// folder (owner-only; never a fixed name in a shared folder). The first start holds the lock and
// listens; a second start finds the lock held, asks the first over the socket to raise its window
// and exits with 0. A lock left by a crashed process (its process gone) is taken over.
// TOLVI_DATA_DIR set to a text that is not empty neither takes nor tests the lock.
class TOLVI_EXPORT SingleInstance : public QObject {
    Q_OBJECT
public:
    // folder: where the lock and the socket live; the per-user runtime folder when empty.
    explicit SingleInstance(QString folder = {}, QObject *parent = nullptr);
    ~SingleInstance() override;

    InstanceClaim claim();

    static constexpr const char *kRaise = "raise\n";

Q_SIGNALS:
    // A second start asked for the main window.
    void raiseRequested();

private:
    void listen(const QString &socketPath);

    QString folder_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer *server_ = nullptr;
};
