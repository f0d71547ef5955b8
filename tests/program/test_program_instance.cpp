// One instance per user session: this test holds the lock in its own process and runs a second
// process (instance_probe) against the same runtime folder.
#include "platform/single_instance.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The probe with the runtime folder and TOLVI_DATA_DIR given (none: unset).
QProcessEnvironment probeEnvironment(const QString &runtime, const std::optional<QString> &dataDir)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.remove(QStringLiteral("TOLVI_DATA_DIR"));
    if (dataDir)
        environment.insert(QStringLiteral("TOLVI_DATA_DIR"), *dataDir);
    return environment;
}

// Runs "claim"; its request waits in the socket until this test's loop reads it.
int claimInProbe(const QString &runtime, const std::optional<QString> &dataDir = std::nullopt)
{
    QProcess probe;
    probe.setProcessEnvironment(probeEnvironment(runtime, dataDir));
    probe.start(QStringLiteral(TOLVI_INSTANCE_PROBE), {QStringLiteral("claim")});
    if (!probe.waitForFinished(20000))
        return -1;
    return probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -3;
}

} // namespace

class TestProgramInstance : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { qunsetenv("TOLVI_DATA_DIR"); }

    void secondStartRaisesTheFirst()
    {
        QTemporaryDir runtime;
        SingleInstance first(runtime.path());
        QCOMPARE(first.claim(), InstanceClaim::Owner);
        QSignalSpy raised(&first, &SingleInstance::raiseRequested);
        QCOMPARE(claimInProbe(runtime.path()), 12);
        QTRY_COMPARE(raised.count(), 1);
        // Empty counts as absent: the lock applies.
        QCOMPARE(claimInProbe(runtime.path(), QString()), 12);
        QTRY_COMPARE(raised.count(), 2);
        // The files are the user's own, in the runtime folder.
        const QFileInfo socket(runtime.filePath(QStringLiteral("tolvi-mail.socket")));
        QVERIFY(socket.exists());
        QCOMPARE(socket.permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
                 QFile::Permissions());
    }

    void dataDirLiftsTheLock()
    {
        QTemporaryDir runtime;
        SingleInstance first(runtime.path());
        QCOMPARE(first.claim(), InstanceClaim::Owner);
        QSignalSpy raised(&first, &SingleInstance::raiseRequested);
        QCOMPARE(claimInProbe(runtime.path(), QStringLiteral("x")), 11);
        QCOMPARE(claimInProbe(runtime.path(), runtime.filePath(QStringLiteral("a/long/data/folder"))), 11);
        QCOMPARE(raised.count(), 0);
        qputenv("TOLVI_DATA_DIR", "y");
        SingleInstance lifted(runtime.path());
        QCOMPARE(lifted.claim(), InstanceClaim::Unlocked);
    }

    // A holder that was killed leaves its lock file and socket behind; the next start takes over.
    void staleLockAfterACrash()
    {
        QTemporaryDir runtime;
        QProcess holder;
        holder.setProcessEnvironment(probeEnvironment(runtime.path(), std::nullopt));
        holder.start(QStringLiteral(TOLVI_INSTANCE_PROBE), {QStringLiteral("hold")});
        QVERIFY(holder.waitForReadyRead(20000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));
        {
            SingleInstance second(runtime.path());
            QCOMPARE(second.claim(), InstanceClaim::AnotherRuns);
        }
        holder.kill();
        QVERIFY(holder.waitForFinished());
        QVERIFY(QFile::exists(runtime.filePath(QStringLiteral("tolvi-mail.lock"))));
        SingleInstance next(runtime.path());
        QCOMPARE(next.claim(), InstanceClaim::Owner);
        QSignalSpy raised(&next, &SingleInstance::raiseRequested);
        QCOMPARE(claimInProbe(runtime.path()), 12);
        QTRY_COMPARE(raised.count(), 1);
    }

    // The lock goes with its holder: after a clean end the next start owns it at once.
    void lockEndsWithItsHolder()
    {
        QTemporaryDir runtime;
        {
            SingleInstance first(runtime.path());
            QCOMPARE(first.claim(), InstanceClaim::Owner);
        }
        QCOMPARE(claimInProbe(runtime.path()), 10);
    }
};

QTEST_GUILESS_MAIN(TestProgramInstance)
#include "test_program_instance.moc"
