#pragma once

#include <QSyntaxHighlighter>

class QTextEdit;
struct Theme;

// What the body draws over its document's layout without being part of the text: links in the
// theme's link colour, underlined, and the headings' size and weight. Not in the document, so
// not in the undo history or the mail, and redrawn in the other theme's colour on a switch.
class RichDecorations : public QSyntaxHighlighter {
public:
    // Owned by view and installed on its document.
    explicit RichDecorations(QTextEdit *view);
    // Takes the theme in force at the view again and redraws every line in it.
    void followTheme();

protected:
    void highlightBlock(const QString &text) override;

private:
    QTextEdit *view_;
    const Theme *theme_; // read once: looking it up per line costs a large paste much time
};
