#pragma once
#include "core/export.h"

#include <QString>
#include <optional>

// A pasted Google app password in its canonical form (sixteen lower-case letters), with
// the spaces, dashes and invisible separators of Google's display form removed; nothing
// when the text is not such a password.
TOLVI_EXPORT std::optional<QString> normalizeGoogleAppPassword(const QString &text);
