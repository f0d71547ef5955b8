// One alert sound played for real: Qt Multimedia into a PulseAudio server of the test's own with
// a null sink (a user process in a temporary folder, stopped by its PID). Where PulseAudio cannot
// start the case is skipped with the reason, except in CI, where it fails.
#include "notify/notify_sound.h"
#include "platform/sound_output.h"
#include "support/null_audio_sink.h"

#include <QTest>

class TestNotifySoundSink : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        const QString problem = sink_.start();
        if (problem.isEmpty()) {
            qputenv("PULSE_SERVER", sink_.address().toUtf8());
            return;
        }
        if (qgetenv("CI") == "true")
            QFAIL(qPrintable(problem));
        QSKIP(qPrintable(QStringLiteral("no audio server for the real sound: ") + problem));
    }

    // The shipped gong (two seconds) through the desktop's output: it starts and ends by itself.
    void playsIntoTheNullSink()
    {
        std::unique_ptr<SoundOutput> output = systemSoundOutput();
        QCOMPARE(qgetenv("QT_MEDIA_BACKEND"), QByteArray("ffmpeg"));
        NotifySoundPlayer player(output.get());
        QVERIFY(player.play(NotifySound::gong));
        QTRY_VERIFY_WITH_TIMEOUT(output->isPlaying(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!output->isPlaying(), 30000); // a loaded machine plays late
    }

private:
    NullAudioSink sink_;
};

QTEST_MAIN(TestNotifySoundSink)
#include "test_notify_sound_sink.moc"
