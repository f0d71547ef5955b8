#pragma once
#include "core/export.h"
#include "ui/compose/delta.h"

#include <QTextCharFormat>

class QTextBlock;
class QTextCursor;
class QTextDocument;

// The body's document (QTextDocument, the live model) read and written as inserts. Inline
// attributes are the character formats (weight, italic, underline, strike-out, anchor, the
// foreground and background brushes, the pixel size), block attributes the block formats
// (alignment, heading level, quote level, indent) and the lists (decimal or bullet styles,
// their indent one more than the "indent" attribute). What the screen adds for looks (the link
// colour, the headings' size) is not in the document: the body draws it over the layout.

// The whole document; it ends with a "\n".
TOLVI_EXPORT Delta deltaFromDocument(const QTextDocument &document);
// The attributes of one character format and of one block.
TOLVI_EXPORT DeltaAttributes inlineAttributesOf(const QTextCharFormat &format);
TOLVI_EXPORT DeltaAttributes blockAttributesOf(const QTextBlock &block);
// The character format of inline attributes (a fresh one: nothing of the surroundings).
TOLVI_EXPORT QTextCharFormat charFormatFor(const DeltaAttributes &attributes);

// Inserts ops at the cursor's position (a selection is replaced first): each "\n" ends the
// current line with its block attributes, and the rest of the line the cursor was in keeps its
// own. wholeDocument: the last "\n" ends the document's last line rather than making a new one.
// One undo step; the cursor ends behind the inserted text.
TOLVI_EXPORT void insertDelta(QTextCursor &cursor, const Delta &ops, bool wholeDocument = false);
// Replaces the whole document with ops, one undo step.
TOLVI_EXPORT void restoreDocument(QTextDocument &document, const Delta &ops);

// Sets the block attributes of the cursor's block: alignment, heading, quote, and its list,
// joining the list of the lines above it where kind and indent agree.
TOLVI_EXPORT void applyBlockAttributes(QTextCursor &cursor, const DeltaAttributes &block);
