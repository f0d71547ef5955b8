#include "ui/widgets/elided_label.h"

#include <QFontMetricsF>
#include <QPainter>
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

QSize ElidedLabel::sizeHint() const
{
    // The text's real advance, rounded up: the whole-pixel advance can fall short of it by a
    // fraction, and the text is then cut at the width it asked for.
    return {int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text_))), fontMetrics().height()};
}

QString ElidedLabel::shownText() const
{
    return fontMetrics().elidedText(text_, Qt::ElideRight, width());
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {0, fontMetrics().height()};
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
}
