#include "ui/signature/signature_code_field.h"

#include <QFontMetricsF>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <cmath>

namespace {

constexpr qreal kLinePixels = SignatureCodeField::kFontPixels * SignatureCodeField::kLineHeight;

QTextBlockFormat codeBlockFormat()
{
    QTextBlockFormat format;
    // At least the design's step; a taller line (a fallback font's glyph) keeps its own height.
    format.setLineHeight(kLinePixels, QTextBlockFormat::MinimumHeight);
    return format;
}

} // namespace

SignatureCodeField::SignatureCodeField(QWidget *parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
    setTabChangesFocus(true);
    setLineWrapMode(QTextEdit::WidgetWidth);
    // A picture's data URI is one word of megabytes: it wraps anywhere instead of widening the
    // field.
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QFont mono(QStringLiteral("Consolas"));
    mono.setStyleHint(QFont::Monospace);
    mono.setFamilies({QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    mono.setPointSizeF(kFontPixels * 72.0 / logicalDpiY()); // 12.5 px (a pixel size is whole)
    setFont(mono);
    setCode({});
}

void SignatureCodeField::setCode(const QString &text)
{
    QTextDocument *doc = document();
    doc->setUndoRedoEnabled(false);
    doc->clear();
    QTextCursor cursor(doc);
    cursor.setBlockFormat(codeBlockFormat());
    cursor.insertText(text);
    doc->setUndoRedoEnabled(true);
    // Where setPlainText leaves it: at the start.
    setTextCursor(QTextCursor(doc));
}

int SignatureCodeField::linesHeight(int lines) const
{
    // As the designer's other text fields: the lines and 18 px for the margins and the frame.
    const qreal line = std::max(kLinePixels, QFontMetricsF(font()).height());
    return int(std::ceil(line * lines)) + 18;
}
