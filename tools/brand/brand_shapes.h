#pragma once
// The shapes the brand's pictures share (the welcome picture, the program's icon).
#include <QColor>
#include <QPainterPath>
#include <QPointF>

inline QColor rgba(unsigned argb)
{
    return QColor::fromRgba(argb);
}

// A four-pointed star with its centre at c and its points r away.
inline QPainterPath sparkle(QPointF c, double r)
{
    const double w = r * 0.28;
    QPainterPath p;
    p.moveTo(c.x(), c.y() - r);
    p.quadTo(c.x() + w * 0.35, c.y() - w * 0.35, c.x() + r, c.y());
    p.quadTo(c.x() + w * 0.35, c.y() + w * 0.35, c.x(), c.y() + r);
    p.quadTo(c.x() - w * 0.35, c.y() + w * 0.35, c.x() - r, c.y());
    p.quadTo(c.x() - w * 0.35, c.y() - w * 0.35, c.x(), c.y() - r);
    return p;
}
