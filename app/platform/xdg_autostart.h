#pragma once
#include "core/export.h"
#include "platform/autostart.h"

#include <QString>

// Start at login on Linux desktops: an XDG autostart file, "autostart/tolvi-mail.desktop" in the
// user's configuration folder, that starts the executable with --hidden and shows the program's
// icon. A file there with Hidden=true (the desktop's settings turned it off) counts as off.
class TOLVI_EXPORT XdgAutoStart : public AutoStart {
public:
    // configFolder: the user's configuration folder (QStandardPaths::ConfigLocation when empty);
    // executable: the running program's path when empty; icon: the program's icon file when empty.
    explicit XdgAutoStart(QString configFolder = {}, QString executable = {}, QString icon = {});

    bool supported() const override;
    bool isEnabled() const override;
    void set(bool on) override;

    QString filePath() const;
    // The Exec value: the path quoted and escaped by the desktop entry rules (inside the quotes
    // ", `, $ and \ take a backslash, % is doubled; then every \ of the value is doubled as a string
    // value wants), then --hidden. Empty for a path with control characters, which no Exec holds.
    static QString execLine(const QString &executable);
    // The Icon value: the path with each \ doubled; empty for a path with control characters.
    static QString iconLine(const QString &path);

private:
    QString folder_;
    QString executable_;
    QString icon_;
};
