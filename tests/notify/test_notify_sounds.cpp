// The alert sounds: which file or system sound each choice plays (through a recording output),
// the shipped files the build synthesised, and the user's WAV file: checked whole and copied into
// the data folder when adopted, refused with a text when it is not a readable WAV, and played at
// each alert without being read again.
#include "core/failure.h"
#include "notify/notify_sound.h"
#include "support/recording_sound_output.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

// A PCM WAV of the given data size; the header may claim more than the file holds.
QByteArray wav(quint32 dataBytes, quint32 claimed, quint16 format = 1, quint16 bits = 16)
{
    QByteArray out("RIFF");
    const auto u32 = [&out](quint32 v) { out.append(reinterpret_cast<const char *>(&(v = qToLittleEndian(v))), 4); };
    const auto u16 = [&out](quint16 v) { out.append(reinterpret_cast<const char *>(&(v = qToLittleEndian(v))), 2); };
    u32(36 + claimed);
    out.append("WAVEfmt ");
    u32(16);
    u16(format);
    u16(1);
    u32(22050);
    u32(22050 * bits / 8);
    u16(bits / 8);
    u16(bits);
    out.append("data");
    u32(claimed);
    out.append(QByteArray(int(dataBytes), '\x10'));
    return out;
}

QString write(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the fixture");
    return file.fileName();
}

} // namespace

class TestNotifySounds : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void choices()
    {
        RecordingSoundOutput out;
        NotifySoundPlayer player(&out, QStringLiteral("/snd"));
        QVERIFY(player.play(NotifySound::none));
        QVERIFY(out.played.isEmpty());
        QVERIFY(player.play(NotifySound::muzikKutusu));
        QVERIFY(player.play(NotifySound::custom, QString())); // no file chosen: the Tolvi sound
        QVERIFY(player.play(NotifySound::custom, QStringLiteral("/gone/ses.wav")));
        QCOMPARE(out.played, (QStringList{"file:/snd/muzik-kutusu.wav", "file:/snd/tolvi-zil.wav", "file:/snd/tolvi-zil.wav"}));

        // The system's new-mail sound: the first name the desktop knows.
        out.played.clear();
        out.aliases = QStringList{"Notification.Mail", "SystemAsterisk"};
        QVERIFY(player.play(NotifySound::windows));
        QCOMPARE(out.played, (QStringList{"alias:MailBeep", "alias:Notification.Mail"}));
        out.played.clear();
        out.aliases.clear();
        QVERIFY(!player.play(NotifySound::windows));
        QCOMPARE(out.played.size(), 4);

        // A desktop that names no sounds does not offer the system's sound; a stored choice of it
        // plays the Tolvi sound rather than nothing.
        out.played.clear();
        out.namesSounds = false;
        QVERIFY(!player.offers(NotifySound::windows));
        QVERIFY(player.offers(NotifySound::tolvi));
        QVERIFY(player.play(NotifySound::windows));
        QCOMPARE(out.played, QStringList{"file:/snd/tolvi-zil.wav"});

        // Without an output nothing plays, silence included.
        NotifySoundPlayer mute(nullptr);
        QVERIFY(!mute.play(NotifySound::tolvi));
        QVERIFY(!mute.play(NotifySound::none));
    }

    // Every shipped choice has its file, made by tools/sounds, and each is a WAV this program plays.
    void shippedFilesAreReadableWavs()
    {
        QStringList files;
        for (NotifySound sound : kNotifySounds) {
            if (!soundFile(sound).isEmpty())
                files << soundFile(sound);
        }
        QCOMPARE(files.size(), 16);
        QCOMPARE(files.removeDuplicates(), 0);
        NotifySoundPlayer player(nullptr);
        for (const QString &file : files) {
            const QString path = player.bundled(file);
            QVERIFY2(!NotifySoundPlayer::wavProblem(path), qPrintable(path));
            QVERIFY2(QFileInfo(path).size() > 4000, qPrintable(path)); // a sound, not a click
        }
        QCOMPARE(notifyLabel(NotifySound::muzikKutusu), QStringLiteral("Müzik kutusu"));
        QCOMPARE(enumName(NotifySound::muzikKutusu), QStringLiteral("muzikKutusu"));
    }

    void customWav_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("problem"); // empty: readable
        QTest::newRow("pcm") << wav(2000, 2000) << "";
        QTest::newRow("float") << wav(2000, 2000, 3, 32) << "";
        QTest::newRow("sound chunk cut short") << wav(1000, 2000) << "WAV dosyası eksik ya da bozuk.";
        QTest::newRow("empty sound chunk") << wav(0, 0) << "WAV dosyası eksik ya da bozuk.";
        QTest::newRow("odd size for 16 bits") << wav(1001, 1001) << "WAV dosyası eksik ya da bozuk.";
        QTest::newRow("compressed") << wav(2000, 2000, 0x55) << "Bu WAV dosyasının biçimi desteklenmiyor (PCM ya da kayan noktalı ses olmalı).";
        QTest::newRow("an mp3") << QByteArray("ID3\x03\0\0\0\0\0\0", 10) + QByteArray(3000, 'x') << "Seçilen dosya bir WAV ses dosyası değil.";
        QTest::newRow("empty file") << QByteArray() << "Seçilen dosya bir WAV ses dosyası değil.";
    }
    void customWav()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        const QString path = write(dir, QStringLiteral("benim sesim.wav"), bytes);
        QCOMPARE(NotifySoundPlayer::wavProblem(path).value_or(QString()), problem);

        // An alert does not read the file again (it was checked when adopted, below): whatever
        // lies there goes to the output, which plays what it can.
        RecordingSoundOutput out;
        NotifySoundPlayer player(&out, QStringLiteral("/snd"));
        QVERIFY(player.play(NotifySound::custom, path));
        QCOMPARE(out.played, QStringList{QStringLiteral("file:") + path});

        // Adopting it copies it into the data folder, or refuses with the same text.
        const QString data = dir.filePath(QStringLiteral("data"));
        if (problem.isEmpty()) {
            const QString copy = NotifySoundPlayer::adoptCustomSound(path, data);
            QCOMPARE(QFileInfo(copy).absolutePath(), QDir(data).filePath(QStringLiteral("sounds")));
            QFile adopted(copy);
            QVERIFY(adopted.open(QIODevice::ReadOnly));
            QCOMPARE(adopted.readAll(), bytes);
            // The original may go: the alert keeps its copy.
            QVERIFY(QFile::remove(path));
            QVERIFY(!NotifySoundPlayer::wavProblem(copy));
            QCOMPARE(NotifySoundPlayer::adoptCustomSound(copy, data), copy);
        } else {
            try {
                NotifySoundPlayer::adoptCustomSound(path, data);
                QFAIL("adopted a file that is not a readable WAV");
            } catch (const Failure &failure) {
                QCOMPARE(failure.message(), problem);
            }
            QVERIFY(!QDir(data).exists(QStringLiteral("sounds/ozel-ses.wav")));
        }
    }

    void tooLargeOrMissing()
    {
        QTemporaryDir dir;
        const QString big = write(dir, QStringLiteral("big.wav"), wav(NotifySoundPlayer::kMaxCustomBytes, NotifySoundPlayer::kMaxCustomBytes));
        QCOMPARE(*NotifySoundPlayer::wavProblem(big), QStringLiteral("Ses dosyası çok büyük (en çok 10 MB)."));
        RecordingSoundOutput out;
        NotifySoundPlayer player(&out, QStringLiteral("/snd"));
        QVERIFY(!player.play(NotifySound::custom, big)); // told by its size, not read
        QVERIFY(out.played.isEmpty());
        QCOMPARE(*NotifySoundPlayer::wavProblem(dir.filePath(QStringLiteral("yok.wav"))), QStringLiteral("Ses dosyası okunamadı."));
        QCOMPARE(*NotifySoundPlayer::wavProblem(dir.path()), QStringLiteral("Ses dosyası okunamadı."));
    }
};

QTEST_GUILESS_MAIN(TestNotifySounds)
#include "test_notify_sounds.moc"
