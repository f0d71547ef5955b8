#pragma once
#include "core/export.h"

#include <QLatin1StringView>
#include <QString>
#include <QStringView>

// Every place that classifies or opens a link reads its scheme through these, as a browser does:
// blanks and control characters at both ends do not count, tabs and line breaks inside are
// dropped, and the scheme is compared without regard to case ("MAILTO:" is "mailto:").

// The link as it is read: C0 control characters and blanks removed at both ends, tabs and line
// breaks removed inside.
TOLVI_EXPORT QString cleanLink(QStringView link);

// The scheme of the link, cleaned first, in lower case ("https", "mailto"); empty when it has none
// (an ASCII letter, then letters, digits, "+", "-" or ".", then ":").
TOLVI_EXPORT QString linkScheme(QStringView link);

// Whether the link's scheme is scheme (given in lower case), in any letter case.
TOLVI_EXPORT bool hasLinkScheme(QStringView link, QLatin1StringView scheme);

// An http or https link.
TOLVI_EXPORT bool isWebLink(QStringView link);
