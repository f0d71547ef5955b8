#pragma once
#include "core/export.h"

class QTextDocument;

namespace layoutbounds {

// Characters of one block of a document at most: a text layout lays a block out whole, in
// time that grows with its length and more than linearly with the formats inside it, so a
// paragraph of megabytes would be one long stall however the rest is sliced.
inline constexpr int kMaxBlockLength = 4'000;

// Splits every block of doc longer than maxLength into pieces of at most maxLength characters,
// each cut after a white space or break opportunity where one lies in the second half of the
// piece (never inside a surrogate pair or before a mark). Every piece but the last ends with
// kBreak, which withoutBreaks takes out together with the block end after it, so the text
// copied is the one before the split. The pieces keep the block's format; the margins between
// them, a continuation's first-line indent and its list marker go. Run before the document is
// laid out.
TOLVI_EXPORT void splitLongBlocks(QTextDocument &doc, int maxLength = kMaxBlockLength);

} // namespace layoutbounds
