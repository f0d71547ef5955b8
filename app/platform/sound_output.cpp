#include "platform/sound_output.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QSoundEffect>
#include <QUrl>

namespace {

class QtSoundOutput : public SoundOutput {
public:
    bool playFile(const QString &path) override
    {
        if (!QFileInfo(path).isFile())
            return false;
        // Owned by the application, so it goes before the audio system does at the end; the
        // output itself may outlive both (the engine's player is made once and kept).
        if (!effect_)
            effect_ = new QSoundEffect(QCoreApplication::instance());
        effect_->stop();
        effect_->setSource(QUrl::fromLocalFile(path));
        effect_->play(); // starts once the file is loaded, on the event loop
        return true;
    }
    bool playAlias(const QString &) override { return false; }
    bool namesSystemSounds() const override { return false; }
    bool isPlaying() const override { return effect_ && effect_->isPlaying(); }

private:
    QPointer<QSoundEffect> effect_;
};

} // namespace

std::unique_ptr<SoundOutput> systemSoundOutput()
{
    // Qt 6.4's default GStreamer backend finds no audio output on some desktops; its FFmpeg
    // backend does. A backend the user chose stays.
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    return std::make_unique<QtSoundOutput>();
}
