#pragma once
#include "core/export.h"

#include <QString>

// Plain-text helpers shared by the whole mail pipeline. Pure functions: they keep no state, never
// fail, and stay linear in the length of their input, however hostile. Lengths count UTF-16 code
// units; no cut splits a surrogate pair.

// Readable plain text of an HTML body: style, script, head and title dropped, list items on
// their own lines after "• ", table cells separated by blanks, short web links written after
// their text when the text does not show them.
TOLVI_EXPORT QString htmlToText(const QString &html);

// Line breaks as line feeds, runs of blanks as one blank, no blanks around line feeds, at most
// one empty line in a row, no white space at either end.
TOLVI_EXPORT QString normalizeText(const QString &text);

// The one-line preview of a plain-text body: its first lines up to the signature or the quoted
// history, joined with blanks, at most 220 units, followed by "…" when it was cut.
TOLVI_EXPORT QString makeSnippet(const QString &text);

// The body without the quoted history that starts after its first 80 units, trimmed, and cut to
// max units followed by "…" when longer.
TOLVI_EXPORT QString trimForAi(const QString &text, int max);
