#pragma once

#include <QSyntaxHighlighter>

class QTextEdit;

// What the body draws over its document's layout without being part of the text: links in the
// theme's link colour, underlined, and the headings' size and weight. Not in the document, so
// not in the undo history or the mail, and redrawn in the other theme's colour on a switch.
class RichDecorations : public QSyntaxHighlighter {
public:
    // Owned by view and installed on its document.
    explicit RichDecorations(QTextEdit *view);

protected:
    void highlightBlock(const QString &text) override;

private:
    QTextEdit *view_;
};
