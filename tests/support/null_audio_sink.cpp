#include "support/null_audio_sink.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>
#include <csignal>

NullAudioSink::~NullAudioSink()
{
    if (server_.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(server_.processId()), SIGTERM);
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
    for (const char *name : {"HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_STATE_HOME"})
        environment.insert(QString::fromLatin1(name), dir_.path());
    server_.setProcessEnvironment(environment);
    server_.setStandardOutputFile(dir_.filePath(QStringLiteral("log")));
    server_.setStandardErrorFile(dir_.filePath(QStringLiteral("log")), QIODevice::Append);
    server_.start(binary, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                           QStringLiteral("--disable-shm=yes"), QStringLiteral("--use-pid-file=no"),
                           QStringLiteral("--log-target=stderr"), QStringLiteral("-L"),
                           QStringLiteral("module-null-sink sink_name=tolvi_null"), QStringLiteral("-L"),
                           QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket)});
    if (!server_.waitForStarted(10000))
        return QStringLiteral("pulseaudio did not start: ") + server_.errorString();
    if (!QTest::qWaitFor([&socket] { return QFileInfo::exists(socket); }, 10000))
        return QStringLiteral("pulseaudio opened no socket; its log is ") + dir_.filePath(QStringLiteral("log"));
    return {};
}
