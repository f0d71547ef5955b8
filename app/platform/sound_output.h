#pragma once
#include "core/export.h"

#include <QString>
#include <memory>

// Where alert sounds go: a WAV file or a named system sound, started without waiting for it to
// end; a new call replaces a sound still playing. Each call says whether a sound was started.
class TOLVI_EXPORT SoundOutput {
public:
    virtual ~SoundOutput() = default;
    virtual bool playFile(const QString &path) = 0;
    // A sound of the desktop's scheme by its name; false where the desktop has none by that name.
    virtual bool playAlias(const QString &alias) = 0;
    // Whether the desktop names its sounds at all (Windows does; Linux desktops do not the way
    // the alert settings need).
    virtual bool namesSystemSounds() const { return true; }
    // A sound is being heard now.
    virtual bool isPlaying() const { return false; }
};

// The desktop's audio output through Qt Multimedia. Linux desktops name no sounds the way the
// alert settings do, so every alias is refused here.
TOLVI_EXPORT std::unique_ptr<SoundOutput> systemSoundOutput();
