#pragma once
#include "core/export.h"
#include "ui/compose/delta.h"

#include <QString>

// Clipboard HTML as the body's inserts: paragraphs and line breaks, blank lines between
// paragraphs, headings, quotes, lists with nesting, alignment, bold, italic, underline,
// strike-through, links and the text and background colours that carry meaning. Scripts,
// styles, images, forms, frames, hidden content, office markup and black, white or grey colours
// are left out; nothing but text and these attributes comes through. Empty when there is
// nothing to paste. The parse goes through the HTML worker, so any thread may call it; the walk
// is iterative.
TOLVI_EXPORT Delta htmlToPasteDelta(const QString &html);
