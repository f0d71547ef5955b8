#pragma once
#include "core/export.h"

#include <QString>
#include <string>
#include <string_view>

// Lower-casing for case-insensitive matching of names, addresses and subjects: Unicode
// lower-casing (QString::toLower), then the Turkish I family made one letter. "İ" lowers to
// "i" + U+0307 and the dotless "ı" has no capital of its own in plain Unicode, so a stored
// "ÇELİK", "Çelik" and "çelik" must all meet a typed "çelik", and "IŞIK" a typed "ışık":
// a U+0307 right after "i" is dropped and "ı" becomes "i". Other letters keep their marks
// ("ç" stays "ç"); accent-blind matching is the search index's job, not this one's.
TOLVI_EXPORT QString lowerForMatch(const QString &text);

// The same over UTF-8, for the SQL function tolvi_lower, so stored text and the bound
// pattern go through the very same lowering.
TOLVI_EXPORT std::string lowerForMatchUtf8(std::string_view text);

// Escapes "\", "%" and "_" of user text for a LIKE pattern used with ESCAPE '\'.
TOLVI_EXPORT QString escapeLike(const QString &text);

// The LIKE pattern "contains text": "%" + the text trimmed, lowered for matching and
// escaped + "%". Compared against tolvi_lower(column) with ESCAPE '\'.
TOLVI_EXPORT QString likeContains(const QString &text);
