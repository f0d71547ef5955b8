#pragma once
#include "core/export.h"

#include <QString>

// The full-text query for user text: the text folded as the index is, cut into words of
// letters, digits and "@", ".", "_", "-", and the first 8 words of at least 2 characters
// written as quoted prefix phrases joined by blanks (FTS5 reads that as AND). Words carry no
// quotes, so no FTS5 operator can come from the user. Empty when no word is left.
TOLVI_EXPORT QString ftsQuery(const QString &text);
