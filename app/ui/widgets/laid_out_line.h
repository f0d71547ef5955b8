#pragma once
#include "core/export.h"

#include <QFont>
#include <QRect>
#include <QString>
#include <memory>

class QPainter;
class QTextLayout;

// One line of text laid out once and drawn as often as it is painted: the same pixels as
// QPainter::drawText(rect, flags, text) with the painter's font and pen, for one line
// (Qt::TextSingleLine or a text without a line break, an alignment, Qt::TextDontClip). The text
// is shaped again only when it, the painter's font, the device's resolution or the layout
// direction changed; the colour is the pen's at each draw. What it does not lay out itself (a
// right-to-left layout, several lines, a length variant, other flags) it leaves to drawText.
class TOLVI_EXPORT LaidOutLine {
public:
    LaidOutLine();
    ~LaidOutLine();
    LaidOutLine(LaidOutLine &&) noexcept;
    LaidOutLine &operator=(LaidOutLine &&) noexcept;

    void draw(QPainter &painter, const QRectF &rect, int flags, const QString &text);

private:
    void layOut(const QString &text, const QFont &font, int dpi, Qt::LayoutDirection direction, int flags);

    std::unique_ptr<QTextLayout> layout_; // none: drawn by drawText
    QString text_;
    QFont font_;
    int dpi_ = -1;
    int flags_ = 0;
    Qt::LayoutDirection direction_ = Qt::LeftToRight;
    qreal height_ = 0; // ascent and descent
    qreal width_ = 0;  // natural width
    qreal advance_ = 0;
};

// A line cut at its right to a width as QFontMetrics(font).elidedText gives it, drawn by a
// LaidOutLine; cut again only when the text, the font or the width changed.
class TOLVI_EXPORT ElidedLine {
public:
    // Draws text in rect with the painter's font and pen, cut to the rectangle's width with
    // font's metrics (the font set on the painter).
    void draw(QPainter &painter, const QRect &rect, int flags, const QFont &font, const QString &text);

private:
    QString source_;
    QFont font_;
    int width_ = -1;
    QString shown_;
    LaidOutLine line_;
};
