#pragma once
#include "core/export.h"

#include <QString>
#include <QStringView>

// A name from outside (an attachment, a sender, a link's text) as it is shown and written to
// disk: what could hide or reorder its characters is taken out. Removed are the bidirectional
// controls (U+202A–U+202E, U+2066–U+2069, U+200E, U+200F, U+061C), every other invisible format
// character (category Cf: zero-width spaces and joiners, the soft hyphen, the byte-order mark,
// tag characters, …), the invisible fillers of other categories and the control characters;
// tabs, line breaks and line or paragraph separators become one blank, a lone surrogate becomes
// U+FFFD. Turkish text needs none of them, so "a.pdf\u202Efdp.exe" shows as "a.pdffdp.exe".
TOLVI_EXPORT QString neutralName(QStringView name);

// neutralName inside first-strong isolates (U+2068 … U+2069), for a name inside a sentence: the
// name's own direction cannot reorder the words around it.
TOLVI_EXPORT QString isolatedName(QStringView name);
