#include "ui/widgets/elided_label.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

ElidedLabel::ElidedLabel(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void ElidedLabel::setText(const QString &text)
{
    if (text == text_)
        return;
    text_ = text;
    setAccessibleName(text_);
    updateGeometry();
    update();
}

void ElidedLabel::setMaximumLines(int lines)
{
    lines_ = std::max(1, lines);
    updateGeometry();
    update();
}

QSize ElidedLabel::sizeHint() const
{
    // The text's real advance, rounded up: the whole-pixel advance can fall short of it by a
    // fraction, and the text is then cut at the width it asked for.
    return {int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text_))), fontMetrics().height() * lines_};
}

QStringList ElidedLabel::shownLines() const
{
    const QFontMetrics metrics = fontMetrics();
    if (lines_ == 1)
        return {metrics.elidedText(text_, Qt::ElideRight, width())};
    // Wrapped at word boundaries (anywhere inside a word longer than the width); what does not
    // fit into the lines before the last is cut at the end of the last.
    QStringList out;
    QTextLayout layout(text_, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width());
        if (out.size() == lines_ - 1) {
            out << metrics.elidedText(text_.mid(line.textStart()), Qt::ElideRight, width());
            break;
        }
        out << text_.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return out;
}

QString ElidedLabel::shownText() const
{
    return shownLines().join(u'\n');
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {0, fontMetrics().height() * lines_};
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    if (lines_ == 1) {
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
        return;
    }
    const int step = fontMetrics().height();
    int top = 0;
    for (const QString &line : shownLines()) {
        painter.drawText(QRect(0, top, width(), step), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        top += step;
    }
}
