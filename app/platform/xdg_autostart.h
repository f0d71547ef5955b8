#pragma once
#include "core/export.h"
#include "platform/autostart.h"

#include <QString>

// Start at login on Linux desktops: an XDG autostart file, "autostart/tolvi-mail.desktop" in the
// user's configuration folder, that starts the executable with --hidden.
class TOLVI_EXPORT XdgAutoStart : public AutoStart {
public:
    // configFolder: the user's configuration folder (QStandardPaths::ConfigLocation when empty);
    // executable: the running program's path when empty.
    explicit XdgAutoStart(QString configFolder = {}, QString executable = {});

    bool supported() const override;
    bool isEnabled() const override;
    void set(bool on) override;

    QString filePath() const;
    // The Exec value: the path quoted and escaped by the desktop entry rules (inside the quotes
    // ", `, $ and \ take a backslash, % is doubled; then every \ of the value is doubled as a string
    // value wants), then --hidden. Empty for a path with control characters, which no Exec holds.
    static QString execLine(const QString &executable);

private:
    QString folder_;
    QString executable_;
};
