/*
 * Keeps one shaped line of text between paints, so that a repeated draw costs a few comparisons
 * and no new shaping. A draw compares its inputs with those of the last layout and lays out anew
 * when one differs; it then either places the kept line by the alignment flags or, when no layout
 * could be made, hands the text to drawText. ElidedLine puts a second cache in front: it cuts the
 * text to the width and passes the result to its LaidOutLine, which makes its own comparison.
 */
#include "ui/widgets/laid_out_line.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

namespace {

// The flags a LaidOutLine draws itself; any other goes to drawText.
constexpr int kOwnFlags = Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask | Qt::TextSingleLine | Qt::TextDontClip;

// Characters that make drawText lay out more than one line or choose among length variants.
bool breaksLine(QChar c)
{
    return c == QChar::LineSeparator || c == QChar::ParagraphSeparator || c == QChar(0x9c);
}

} // namespace

// Defaulted here and not in the header, where QTextLayout is only declared: unique_ptr needs the
// full type to delete the layout.
LaidOutLine::LaidOutLine() = default;
LaidOutLine::~LaidOutLine() = default;
LaidOutLine::LaidOutLine(LaidOutLine &&) noexcept = default;
LaidOutLine &LaidOutLine::operator=(LaidOutLine &&) noexcept = default;

void LaidOutLine::layOut(const QString &text, const QFont &font, int dpi, Qt::LayoutDirection direction, int flags)
{
    // The inputs are stored before anything can return, so a text left to drawText is remembered
    // as such and not examined again at the next paint.
    text_ = text;
    font_ = font;
    dpi_ = dpi;
    direction_ = direction;
    flags_ = flags;
    layout_.reset();
    if (text.isEmpty() || (flags & ~kOwnFlags) || direction != Qt::LeftToRight)
        return;
    // As drawText reads the text for one line: returns, tabs and (on a single line) line feeds
    // are spaces.
    QString shown = text;
    const bool single = flags & Qt::TextSingleLine;
    for (QChar &c : shown) {
        if (breaksLine(c) || (c == QLatin1Char('\n') && !single))
            return;
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    }
    auto layout = std::make_unique<QTextLayout>(shown, font);
    QTextOption option;
    option.setTextDirection(direction);
    option.setAlignment(Qt::AlignLeft);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    // Wide enough that ordinary text does not wrap; a second line then comes from a break in the
    // text.
    line.setLineWidth(0x01000000);
    line.setPosition(QPointF(0, 0));
    // Once the text is used up createLine gives an invalid line, so a valid one means the text
    // needs drawText.
    const bool more = layout->createLine().isValid();
    layout->endLayout();
    if (more)
        return;
    height_ = line.ascent() + line.descent();
    width_ = line.naturalTextWidth();
    advance_ = line.horizontalAdvance();
    layout_ = std::move(layout);
}

void LaidOutLine::draw(QPainter &painter, const QRectF &rect, int flags, const QString &text)
{
    const QFont &font = painter.font();
    const int dpi = painter.device() ? painter.device()->logicalDpiY() : 0;
    const Qt::LayoutDirection direction = painter.layoutDirection();
    if (dpi != dpi_ || flags != flags_ || direction != direction_ || text != text_ || font != font_)
        layOut(text, font, dpi, direction, flags);
    if (!layout_) {
        if (!text_.isEmpty())
            painter.drawText(rect, flags, text);
        return;
    }
    const Qt::Alignment align = QStyle::visualAlignment(direction_, Qt::Alignment(flags));
    qreal yoff = 0;
    if (align & Qt::AlignBottom)
        yoff = rect.height() - height_;
    else if (align & Qt::AlignVCenter)
        yoff = (rect.height() - height_) / 2;
    qreal xoff = 0;
    if (align & Qt::AlignRight)
        xoff = rect.width() - width_;
    else if (align & Qt::AlignHCenter)
        xoff = (rect.width() - width_) / 2;
    // Clipping costs a save and restore, so it is set only when the line leaves rect.
    // Right-aligned in a rect 100 wide, a line of width 120 gets xoff -20, starts outside and is
    // clipped.
    const bool clip = !(flags & Qt::TextDontClip) && !rect.contains(QRectF(rect.x() + xoff, rect.y() + yoff, width_, height_));
    if (clip) {
        painter.save();
        painter.setClipRect(rect, Qt::IntersectClip);
    }
    // The line is placed by its advance, as drawText places it.
    xoff = 0;
    // The offset can differ from the one tested above: centred in 100 with a natural width of 60
    // and an advance of 64, the line starts at 18, not 20.
    if (align & Qt::AlignRight)
        xoff = rect.width() - advance_;
    else if (align & Qt::AlignHCenter)
        xoff = (rect.width() - advance_) / 2;
    layout_->lineAt(0).draw(&painter, QPointF(rect.x() + xoff, rect.y() + yoff));
    if (clip)
        painter.restore();
}

void ElidedLine::draw(QPainter &painter, const QRect &rect, int flags, const QFont &font, const QString &text)
{
    // width_ starts at -1, so the first draw into a rect of ordinary width computes the cut.
    if (rect.width() != width_ || text != source_ || font != font_) {
        source_ = text;
        font_ = font;
        width_ = rect.width();
        shown_ = QFontMetrics(font).elidedText(text, Qt::ElideRight, width_);
    }
    line_.draw(painter, rect, flags, shown_);
}
