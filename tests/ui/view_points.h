#pragma once
// Where a text shows in a text view, for clicks and hovers of the screen tests.
#include <QPoint>
#include <QString>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

// The centre of the first occurrence of text in the view, in viewport coordinates.
inline QPoint pointOf(QTextEdit &view, const QString &text)
{
    const QTextCursor found = view.document()->find(text);
    if (found.isNull())
        return {};
    QTextCursor middle(view.document());
    middle.setPosition((found.selectionStart() + found.selectionEnd()) / 2);
    return view.cursorRect(middle).center();
}
