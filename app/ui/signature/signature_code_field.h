#pragma once
#include "core/export.h"

#include <QTextEdit>

// The HTML code of a free-form signature: plain text in a monospaced font of 12.5 px whose lines
// stand 1.35 times the font's size apart. QPlainTextEdit lays its lines out at the font's own
// spacing whatever a block asks; QTextEdit's layout takes the block's line height, and a block
// made by typing Enter or by a paste takes the format of the block it was made from, so the
// format set once on the first block holds for the whole text. Rich text is never taken in: a
// paste or a drop inserts the clipboard's plain text.
class TOLVI_EXPORT SignatureCodeField : public QTextEdit {
    Q_OBJECT

public:
    static constexpr qreal kFontPixels = 12.5;
    static constexpr qreal kLineHeight = 1.35;

    explicit SignatureCodeField(QWidget *parent = nullptr);

    // Replaces the text without an undo step, keeping the line height (setPlainText would give
    // the new blocks the document's default format).
    void setCode(const QString &text);
    // The height of the frame that shows that many lines.
    int linesHeight(int lines) const;
};
