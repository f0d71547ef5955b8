#pragma once
#include "core/export.h"

#include <QString>
#include <QStringList>

// The words of user text for the full-text query: the text folded as the index is, cut into
// words of letters, digits and "@", ".", "_", "-", and the first 8 words of at least 2
// characters. Words carry no quotes.
TOLVI_EXPORT QStringList ftsWords(const QString &text);
// One word as a quoted prefix phrase: "word"*.
TOLVI_EXPORT QString ftsPrefixPhrase(const QString &word);
// The full-text query for user text: its words as quoted prefix phrases joined by blanks
// (FTS5 reads that as AND), so no FTS5 operator can come from the user. Empty when no word is
// left.
TOLVI_EXPORT QString ftsQuery(const QString &text);
