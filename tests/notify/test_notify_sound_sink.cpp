// One alert sound played for real: Qt Multimedia into a PulseAudio server of the test's own with
// a null sink (a user process in a temporary folder, stopped by its PID). Where PulseAudio cannot
// start the case is skipped with the reason, except in CI, where it fails.
#include "notify/notify_sound.h"
#include "platform/sound_output.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

class TestNotifySoundSink : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        const QString binary = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        QString problem;
        if (binary.isEmpty()) {
            problem = QStringLiteral("pulseaudio is not installed (bash scripts/setup)");
        } else {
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
                problem = QStringLiteral("pulseaudio did not start: ") + server_.errorString();
            else if (!QTest::qWaitFor([&socket] { return QFileInfo::exists(socket); }, 10000))
                problem = QStringLiteral("pulseaudio opened no socket; its log is ") + dir_.filePath(QStringLiteral("log"));
            else
                qputenv("PULSE_SERVER", (QStringLiteral("unix:") + socket).toUtf8());
        }
        if (!problem.isEmpty()) {
            if (qgetenv("CI") == "true")
                QFAIL(qPrintable(problem));
            QSKIP(qPrintable(QStringLiteral("no audio server for the real sound: ") + problem));
        }
    }

    void cleanupTestCase()
    {
        if (server_.state() != QProcess::NotRunning) {
            ::kill(pid_t(server_.processId()), SIGTERM);
            if (!server_.waitForFinished(10000))
                server_.kill();
        }
    }

    // The shipped gong (two seconds) through the desktop's output: it starts and ends by itself.
    void playsIntoTheNullSink()
    {
        std::unique_ptr<SoundOutput> output = systemSoundOutput();
        QCOMPARE(qgetenv("QT_MEDIA_BACKEND"), QByteArray("ffmpeg"));
        NotifySoundPlayer player(output.get());
        QVERIFY(player.play(NotifySound::gong));
        QTRY_VERIFY_WITH_TIMEOUT(output->isPlaying(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!output->isPlaying(), 10000);
    }

private:
    QTemporaryDir dir_;
    QProcess server_;
};

QTEST_MAIN(TestNotifySoundSink)
#include "test_notify_sound_sink.moc"
