#include "ui/widgets/elevation_shadow.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QPixmap>

namespace {

struct ShadowLayer {
    int dy;        // offset downwards
    int blur;      // blur radius
    int spread;    // grown on every side (shrunk when negative)
    double alpha;  // opacity of the shadow colour
};

// The three layers of elevation 12.
constexpr ShadowLayer kLayers[] = {
    {7, 8, -4, 0.20},
    {12, 17, 2, 0.14},
    {5, 22, 4, 0.12},
};

// One layer: the box of that colour, blurred.
QImage blurredBox(QSize canvas, QRect box, QColor colour, int radius)
{
    QImage source(canvas, QImage::Format_ARGB32_Premultiplied);
    source.fill(Qt::transparent);
    QPainter(&source).fillRect(box, colour);
    QGraphicsScene scene;
    QGraphicsPixmapItem *item = scene.addPixmap(QPixmap::fromImage(source));
    auto *blur = new QGraphicsBlurEffect;
    // The layers are given as box-shadow blurs; the effect's radius reaches less far.
    blur->setBlurRadius(radius * 1.5);
    blur->setBlurHints(QGraphicsBlurEffect::QualityHint);
    item->setGraphicsEffect(blur);
    QImage out(canvas, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    const QRectF all(QPointF(0, 0), QSizeF(canvas));
    scene.render(&painter, all, all);
    return out;
}

} // namespace

QImage elevationShadow(QSize box, QColor shadow, double strength)
{
    const int m = kElevationShadowMargin;
    const QSize canvas = box.grownBy(QMargins(m, m, m, m));
    QImage out(canvas, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    for (const ShadowLayer &layer : kLayers) {
        QColor colour = shadow;
        colour.setAlphaF(float(std::min(1.0, layer.alpha * strength)));
        const QRect at = QRect(QPoint(m, m + layer.dy), box).adjusted(-layer.spread, -layer.spread, layer.spread, layer.spread);
        painter.drawImage(0, 0, blurredBox(canvas, at, colour, layer.blur));
    }
    return out;
}
