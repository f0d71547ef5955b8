#pragma once
// A sound output for tests: it records what it was asked to play and plays nothing. Aliases in
// `aliases` exist; every other one fails, as on a desktop without it.
#include "platform/sound_output.h"

#include <QStringList>

class RecordingSoundOutput : public SoundOutput {
public:
    QStringList played;  // "file:<path>" or "alias:<name>", in order, failed attempts included
    QStringList aliases; // the system sounds that exist
    bool namesSounds = true; // false: a desktop without named sounds

    bool playFile(const QString &path) override
    {
        played << QStringLiteral("file:") + path;
        return true;
    }
    bool playAlias(const QString &alias) override
    {
        played << QStringLiteral("alias:") + alias;
        return aliases.contains(alias);
    }
    bool namesSystemSounds() const override { return namesSounds; }
};
