#pragma once
#include "core/export.h"
#include "core/json_fwd.h"

#include <QString>
#include <QtGlobal>

struct UpdateSource;

// The largest installer accepted (500 MiB).
inline constexpr qint64 kMaxInstallerSize = 524'288'000;

// An update offered by a manifest whose signature verified, with its fields checked.
struct TOLVI_EXPORT UpdateInfo {
    QString version;
    QString url;
    qint64 size = 0;
    QString sha256; // lower-case hexadecimal
    bool mandatory = true;
    QString minVersion = QStringLiteral("0.0.0");
    QString notes;

    // The signed payload's fields, checked in order; an UpdateException names the first fault.
    static UpdateInfo fromPayload(const Json &payload, const UpdateSource &source);

    bool isNewerThan(const QString &current) const;
    // Newer, and either mandatory or current is below min_version.
    bool requiredFor(const QString &current) const;
    // The offered version for display ("2.0.0.5").
    QString label() const;
    // "TolviMail-Setup-x64-" + the version with every character but 0-9, A-Z, a-z and "." as "."
    // + ".exe".
    QString installerName() const;

    bool operator==(const UpdateInfo &) const = default;
};
