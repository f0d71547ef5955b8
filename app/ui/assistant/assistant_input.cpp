#include "ui/assistant/assistant_input.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QScrollBar>
#include <cmath>

AssistantInput::AssistantInput(QWidget *parent) : QPlainTextEdit(parent)
{
    setTabChangesFocus(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, [this] {
        const int lines = visibleLines();
        // The bar only appears once the text is longer than the field can grow.
        const bool overflow = document()->documentLayout()->documentSize().height() > kMaxLines;
        setVerticalScrollBarPolicy(overflow ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        if (lines != lastLines_) {
            lastLines_ = lines;
            updateGeometry();
        }
    });
}

int AssistantInput::visibleLines() const
{
    // The plain-text layout measures its document in lines, wrapped lines included.
    const qreal lines = document()->documentLayout()->documentSize().height();
    return std::clamp(int(std::ceil(lines)), 1, kMaxLines);
}

QSize AssistantInput::sizeHint() const
{
    // The frame, the style sheet's padding and the document margin around the lines.
    const int chrome = height() - viewport()->height() > 0 && isVisible() ? height() - viewport()->height() : 2 * 11;
    const int text = visibleLines() * fontMetrics().lineSpacing() + int(2 * document()->documentMargin());
    return {QPlainTextEdit::sizeHint().width(), text + chrome};
}

void AssistantInput::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !composing_ && !(event->modifiers() & Qt::ShiftModifier)) {
        event->accept();
        Q_EMIT submitted();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void AssistantInput::inputMethodEvent(QInputMethodEvent *event)
{
    composing_ = !event->preeditString().isEmpty();
    QPlainTextEdit::inputMethodEvent(event);
}

void AssistantInput::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    // Within five lines everything shows; the bar only appears beyond them.
    if (document()->documentLayout()->documentSize().height() <= kMaxLines)
        verticalScrollBar()->setValue(0);
}
