/*
 * Runs a PulseAudio server as a child process that keeps its socket, log and state in the
 * fixture's folder. start() launches it and waits until the socket file appears, address() names
 * that same socket for clients, and the destructor ends the process while the folder still exists.
 */
#include "support/null_audio_sink.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>
#include <csignal>

NullAudioSink::~NullAudioSink()
{
    // Nothing to stop when start() was not called, found no binary, or the server has already
    // ended by itself.
    if (server_.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(server_.processId()), SIGTERM);
    // The server gets ten seconds to end after SIGTERM before it is killed.
    if (!server_.waitForFinished(10000))
        server_.kill();
}

QString NullAudioSink::address() const
{
    return QStringLiteral("unix:") + dir_.filePath(QStringLiteral("native"));
}

QString NullAudioSink::start()
{
    const QString binary = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (binary.isEmpty())
        return QStringLiteral("pulseaudio is not installed (bash scripts/setup)");
    const QString socket = dir_.filePath(QStringLiteral("native"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Both the home and the XDG folders are redirected, so the server does not pick up or change
    // the state of the user who runs the tests.
    for (const char *name : {"HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_STATE_HOME"})
        environment.insert(QString::fromLatin1(name), dir_.path());
    server_.setProcessEnvironment(environment);
    server_.setStandardOutputFile(dir_.filePath(QStringLiteral("log")));
    // Both streams share one file; without Append, opening it for the second would truncate it.
    server_.setStandardErrorFile(dir_.filePath(QStringLiteral("log")), QIODevice::Append);
    // Staying in the foreground keeps the server the direct child of server_, which the PID, state
    // and exit code used here depend on. With -n no default script is loaded, leaving just the
    // modules given by -L.
    server_.start(binary, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                           QStringLiteral("--disable-shm=yes"), QStringLiteral("--use-pid-file=no"),
                           QStringLiteral("--log-target=stderr"), QStringLiteral("-L"),
                           QStringLiteral("module-null-sink sink_name=tolvi_null"), QStringLiteral("-L"),
                           QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket)});
    // This shows only that the process runs; clients can connect once the socket exists, which is
    // waited for next.
    if (!server_.waitForStarted(10000))
        return QStringLiteral("pulseaudio did not start: ") + server_.errorString();
    // Up to a minute on a loaded machine; an ended server will not open it any more. Its log is
    // given whole, since the folder goes with the test.
    if (!QTest::qWaitFor([&] { return QFileInfo::exists(socket) || server_.state() == QProcess::NotRunning; }, 60000)
        || !QFileInfo::exists(socket)) {
        QFile log(dir_.filePath(QStringLiteral("log")));
        const QString text = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll().right(4000)) : QString();
        return QStringLiteral("pulseaudio opened no socket (%1); its log:\n%2")
            .arg(server_.state() == QProcess::NotRunning ? QStringLiteral("it ended with %1").arg(server_.exitCode())
                                                         : QStringLiteral("still running after a minute"),
                 text);
    }
    return {};
}
