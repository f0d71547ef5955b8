/*
 * Plays the alert sounds and takes in a WAV file of the user's own. One table gives each sound its
 * stored name, label and file, and play decides from the sound whether a shipped file, a system
 * alias or the custom file goes to the SoundOutput. adoptCustomSound checks a chosen file's chunks
 * before copying it under the data directory. Playing reports trouble as false, whereas adopting
 * throws Failure with a text for the user.
 */
#include "notify/notify_sound.h"

#include "core/failure.h"
#include "platform/sound_output.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

namespace {

// file is empty for windows, custom and none, which play handles before it would look up a shipped
// file.
struct SoundRow {
    NotifySound sound;
    const char *name;
    const char *label;
    const char *file;
};

// In the order of NotifySound.
constexpr SoundRow kSoundRows[] = {
    {NotifySound::tolvi, "tolvi", "Tolvi zili", "tolvi-zil.wav"},
    {NotifySound::soft, "soft", "Tolvi yumuşak", "tolvi-yumusak.wav"},
    {NotifySound::kristal, "kristal", "Kristal", "kristal.wav"},
    {NotifySound::can, "can", "Çan", "can.wav"},
    {NotifySound::damla, "damla", "Su damlası", "damla.wav"},
    {NotifySound::marimba, "marimba", "Marimba", "marimba.wav"},
    {NotifySound::muzikKutusu, "muzikKutusu", "Müzik kutusu", "muzik-kutusu.wav"},
    {NotifySound::piyano, "piyano", "Piyano", "piyano.wav"},
    {NotifySound::flut, "flut", "Flüt", "flut.wav"},
    {NotifySound::pirilti, "pirilti", "Pırıltı", "pirilti.wav"},
    {NotifySound::gong, "gong", "Gong", "gong.wav"},
    {NotifySound::kus, "kus", "Kuş", "kus.wav"},
    {NotifySound::yanki, "yanki", "Yankı", "yanki.wav"},
    {NotifySound::zarif, "zarif", "Zarif", "zarif.wav"},
    {NotifySound::ping, "ping", "Ping", "ping.wav"},
    {NotifySound::pop, "pop", "Pop", "pop.wav"},
    {NotifySound::windows, "windows", "Windows yeni posta sesi", ""},
    {NotifySound::custom, "custom", "Özel ses dosyası (.wav)", ""},
    {NotifySound::none, "none", "Sessiz", ""},
};

// Indexes by the enum's number without searching, so the rows must stay in step with NotifySound;
// a row inserted in one place only would shift the name, label and file of those after it.
const SoundRow &rowOf(NotifySound sound)
{
    return kSoundRows[std::size_t(sound)];
}

// The system's new-mail sound: the first of these names the desktop knows.
const char *const kMailAliases[] = {"MailBeep", "Notification.Mail", "SystemNotification", "SystemAsterisk"};

// A fixed name, so adopting another sound replaces the earlier copy.
const QString kCustomName = QStringLiteral("ozel-ses.wav");

// Reads without a bounds check, as does u32; the caller must know that the bytes are there.
quint16 u16(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}

quint32 u32(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

// The WAV's chunks, checked as the audio output reads them: a PCM or float format it knows and
// a sound chunk that is all there, so a file is played whole or not at all.
std::optional<QString> problemOf(const QByteArray &b)
{
    const QString notWav = QStringLiteral("Seçilen dosya bir WAV ses dosyası değil.");
    const QString broken = QStringLiteral("WAV dosyası eksik ya da bozuk.");
    const QString format = QStringLiteral("Bu WAV dosyasının biçimi desteklenmiyor (PCM ya da kayan noktalı ses olmalı).");
    // The file header is 12 bytes: "RIFF", a length that is not checked here, then "WAVE".
    if (b.size() < 12 || !b.startsWith("RIFF") || b.mid(8, 4) != "WAVE")
        return notWav;
    bool haveFormat = false;
    quint16 blockAlign = 0;
    qsizetype at = 12;
    while (at + 8 <= b.size()) {
        const QByteArray id = b.mid(at, 4);
        const quint32 size = u32(b, at + 4);
        const qsizetype body = at + 8;
        // Compared with the bytes left after the chunk header, so the reads below and the step to
        // the next chunk rest on a size known to fit.
        if (size > quint32(b.size() - body))
            return broken;
        if (id == "fmt ") {
            // The last field read below starts at offset 14 and takes two bytes, hence at least
            // 16.
            if (size < 16)
                return broken;
            const quint16 tag = u16(b, body);
            const quint16 channels = u16(b, body + 2);
            const quint32 rate = u32(b, body + 4);
            blockAlign = u16(b, body + 12);
            const quint16 bits = u16(b, body + 14);
            const bool knownTag = tag == 1 || tag == 3 || tag == 0xFFFE;
            const bool knownBits = bits == 8 || bits == 16 || bits == 24 || bits == 32;
            // blockAlign must be the size of one frame: 2 channels of 16 bits give 4. As channels
            // and bits are at least 1 and 8 here, it is never 0, which the remainder taken for the
            // data chunk relies on.
            if (!knownTag || !knownBits || channels < 1 || channels > 8 || rate < 8000 || rate > 192000
                || blockAlign != channels * (bits / 8))
                return format;
            haveFormat = true;
        } else if (id == "data") {
            // The sound's length can be judged only by the frame size, so the format must come
            // first.
            if (!haveFormat)
                return broken;
            // Whole frames only: with a blockAlign of 4, 4000 bytes pass and 4002 do not.
            if (size == 0 || size % blockAlign != 0)
                return broken;
            // The first sound chunk settles it; chunks after it are not looked at.
            return std::nullopt;
        }
        at = body + size + (size & 1); // chunks are padded to an even length
    }
    // The chunks ran out without any sound data.
    return broken;
}

} // namespace

QString enumName(NotifySound value)
{
    return QString::fromLatin1(rowOf(value).name);
}

QString notifyLabel(NotifySound value)
{
    return QString::fromUtf8(rowOf(value).label);
}

QString soundFile(NotifySound value)
{
    return QString::fromLatin1(rowOf(value).file);
}

NotifySoundPlayer::NotifySoundPlayer(SoundOutput *output, QString soundsDir)
    : output_(output), soundsDir_(std::move(soundsDir))
{
}

QString NotifySoundPlayer::bundled(const QString &file) const
{
    return QDir(soundsDir_).filePath(file);
}

QString NotifySoundPlayer::bundledSoundsDir()
{
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/assets/sounds"));
    if (QFileInfo(beside).isDir())
        return beside;
#ifdef TOLVI_SOUNDS_BUILD_PATH
    return QStringLiteral(TOLVI_SOUNDS_BUILD_PATH);
#else
    // Returned even though it is no directory, so a missing folder shows up only when a sound is
    // played.
    return beside;
#endif
}

// Uses output_ unchecked; play has already ruled out null.
bool NotifySoundPlayer::playShipped(NotifySound sound)
{
    return output_->playFile(bundled(soundFile(sound)));
}

// True means the request was met, which includes silence for none; false means nothing was played.
bool NotifySoundPlayer::play(NotifySound sound, const QString &customPath)
{
    if (!output_)
        return false;
    try {
        switch (sound) {
        case NotifySound::none:
            return true;
        case NotifySound::custom: {
            const QFileInfo file(customPath);
            // A custom file that is gone falls back to the default ring, while one that is too
            // large plays nothing.
            if (customPath.isEmpty() || !file.isFile())
                return playShipped(NotifySound::tolvi);
            if (file.size() > kMaxCustomBytes) {
                qDebug().noquote() << QStringLiteral("bildirim sesi çalınmadı: Ses dosyası çok büyük (en çok 10 MB).");
                return false;
            }
            return output_->playFile(customPath);
        }
        case NotifySound::windows:
            if (!output_->namesSystemSounds())
                return playShipped(NotifySound::tolvi);
            // Stops at the first alias the output accepts; if it accepts none, no shipped sound
            // takes its place.
            for (const char *alias : kMailAliases) {
                if (output_->playAlias(QString::fromLatin1(alias)))
                    return true;
            }
            return false;
        default:
            return playShipped(sound);
        }
    } catch (const std::exception &) {
        return false;
    }
}

// Only the system sound depends on the output; the others are offered even without one.
bool NotifySoundPlayer::offers(NotifySound sound) const
{
    return sound != NotifySound::windows || (output_ && output_->namesSystemSounds());
}

std::optional<QString> NotifySoundPlayer::wavProblem(const QString &path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return QStringLiteral("Ses dosyası okunamadı.");
    if (file.size() > kMaxCustomBytes)
        return QStringLiteral("Ses dosyası çok büyük (en çok 10 MB).");
    const QByteArray bytes = file.readAll();
    // A short read counts as unreadable, so a partial file is not judged by its chunks.
    if (bytes.size() != file.size())
        return QStringLiteral("Ses dosyası okunamadı.");
    return problemOf(bytes);
}

QString NotifySoundPlayer::adoptCustomSound(const QString &path, const QString &dataDir)
{
    if (const std::optional<QString> problem = wavProblem(path))
        throw Failure(*problem);
    QDir dir(dataDir);
    if (!dir.mkpath(QStringLiteral("sounds")))
        throw Failure(QStringLiteral("Ses dosyası kopyalanamadı."));
    const QString target = dir.filePath(QStringLiteral("sounds/") + kCustomName);
    // The user chose the copy already in use. A target that does not exist yet has an empty
    // canonical path and cannot equal the source, which wavProblem has just read.
    if (QFileInfo(path).canonicalFilePath() == QFileInfo(target).canonicalFilePath())
        return target;
    QFile source(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failure
    // before that leaves the earlier sound in place.
    QSaveFile out(target);
    if (!source.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        throw Failure(QStringLiteral("Ses dosyası kopyalanamadı."));
    // The limit bounds the memory used even if the file has grown since the check.
    const QByteArray bytes = source.read(kMaxCustomBytes + 1);
    // Read again after the check: the file may have changed in between.
    if (problemOf(bytes) || out.write(bytes) != bytes.size() || !out.commit())
        throw Failure(QStringLiteral("Ses dosyası kopyalanamadı."));
    return target;
}

NotifySoundPlayer &NotifySoundPlayer::instance()
{
    // Declared before player, which keeps a plain pointer to it: statics are destroyed in reverse
    // order, so the output outlives the player.
    static std::unique_ptr<SoundOutput> output = systemSoundOutput();
    static NotifySoundPlayer player(output.get());
    return player;
}
