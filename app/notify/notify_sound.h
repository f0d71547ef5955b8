#pragma once
#include "core/export.h"
#include "notify/notify_settings.h"

#include <QString>
#include <array>
#include <optional>

class SoundOutput;

inline constexpr std::array<NotifySound, 19> kNotifySounds{
    NotifySound::tolvi,   NotifySound::soft,    NotifySound::kristal, NotifySound::can,   NotifySound::damla,
    NotifySound::marimba, NotifySound::muzikKutusu, NotifySound::piyano, NotifySound::flut, NotifySound::pirilti,
    NotifySound::gong,    NotifySound::kus,     NotifySound::yanki,   NotifySound::zarif, NotifySound::ping,
    NotifySound::pop,     NotifySound::windows, NotifySound::custom,  NotifySound::none};

TOLVI_EXPORT QString notifyLabel(NotifySound value);
// The shipped file of a sound ("tolvi-zil.wav"); empty for the system sound, the user's and silence.
TOLVI_EXPORT QString soundFile(NotifySound value);

// Plays the alert sounds: the shipped WAV files (made at build time by tools/sounds), the
// desktop's new-mail sound, the user's WAV file, or nothing. Never blocks: the output starts a
// sound and returns.
class TOLVI_EXPORT NotifySoundPlayer {
public:
    // Larger files are no alert sound (and are not read into memory to find out).
    static constexpr qint64 kMaxCustomBytes = 10 * 1024 * 1024;

    // Without an output every sound fails (a window engine without audio, a test harness).
    explicit NotifySoundPlayer(SoundOutput *output, QString soundsDir = bundledSoundsDir());

    // True when a sound was started or the choice is silence. The user's file was checked whole
    // when it was adopted and is not read again here (only its size is looked at); an empty path
    // or a missing file plays the Tolvi sound instead, and so does the system's new-mail sound
    // where the desktop names no sounds.
    bool play(NotifySound sound, const QString &customPath = {});
    // Whether the choice can play here: the system's new-mail sound only where the desktop
    // names its sounds.
    bool offers(NotifySound sound) const;
    // The full path of a shipped sound file.
    QString bundled(const QString &file) const;

    // The folder of the shipped sounds: "data/assets/sounds" beside the program, else the one the
    // build made.
    static QString bundledSoundsDir();
    // Why the file is not a WAV file this program plays whole (a Turkish text), or nothing.
    static std::optional<QString> wavProblem(const QString &path);
    // Checks the user's file and copies it into the folder "sounds" of the data folder, so a file
    // moved or changed later does not change the alert; the copy's path. Throws Failure with the
    // reason for a file that is not a readable WAV or cannot be copied.
    static QString adoptCustomSound(const QString &path, const QString &dataDir);

    // The engine's player over the desktop's output, made on first use.
    static NotifySoundPlayer &instance();

private:
    bool playShipped(NotifySound sound);

    SoundOutput *output_;
    QString soundsDir_;
};
