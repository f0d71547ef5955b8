#pragma once
#include "core/export.h"

#include <QString>
#include <QtGlobal>
#include <array>

// A version as major, minor, patch, build.
using VersionNumbers = std::array<qint64, 4>;

// "major.minor.patch+build" into four numbers. Anything unreadable counts as 0; missing numbers
// are 0; four dotted numbers win over the build number ("1.2.3.9+4" is 1, 2, 3, 9).
TOLVI_EXPORT VersionNumbers parseVersion(const QString &text);

// -1, 0 or 1 as a is older than, the same as or newer than b.
TOLVI_EXPORT int compareVersions(const QString &a, const QString &b);

// The four numbers joined with "." ("1.3.13+21" is "1.3.13.21").
TOLVI_EXPORT QString displayVersion(const QString &text);

// The version text of this build: the release version ("1.3.13+21") in a release build, "0.0.0+0"
// in a development build.
TOLVI_EXPORT QString appVersion();

// The version for display with the release channel: "1.3.13.21 (Beta)".
TOLVI_EXPORT QString appVersionLabel();
