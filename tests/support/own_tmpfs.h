#pragma once
// A test case run again inside a mount namespace of its own, with a small tmpfs mounted on a new
// temporary folder, handed to the case in TOLVI_TEST_TMPFS (a full disk for real).
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

namespace owntmpfs {

// The folder of the tmpfs while the case runs inside; empty in the first run.
inline QString inside()
{
    return qEnvironmentVariable("TOLVI_TEST_TMPFS");
}

enum class Run {
    passed,
    failed,
    unavailable, // no namespace or tmpfs here
};

// Runs `test testCase` of this program again on a tmpfs of `size` (as mount's size option). In
// a user namespace of its own unless `asRoot` (Dovecot changes to its mail user, which a user
// namespace does not map).
inline Run again(const char *test, const char *testCase, const QString &size, bool asRoot = false)
{
    QTemporaryDir scratch;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TOLVI_TEST_TMPFS"), scratch.path());
    child.setProcessEnvironment(env);
    // The folder's program runs a case by its test's name first.
    child.start(QStringLiteral("unshare"),
                {asRoot ? QStringLiteral("-m") : QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"),
                 QStringLiteral("mount -t tmpfs -o size=%1 tolvi \"$TOLVI_TEST_TMPFS\" || exit 77; exec \"$0\" %2 %3")
                     .arg(size, QLatin1String(test), QLatin1String(testCase)),
                 QCoreApplication::applicationFilePath()});
    if (!child.waitForFinished(180000) || child.exitStatus() != QProcess::NormalExit)
        return child.error() == QProcess::FailedToStart ? Run::unavailable : Run::failed;
    return child.exitCode() == 0 ? Run::passed : child.exitCode() == 77 ? Run::unavailable : Run::failed;
}

} // namespace owntmpfs
