// Draws the welcome screen's brand picture, app/ui/assets/welcome_brand.png (1160 × 360, shown
// at half size): an envelope with the AI's sparkle over the product's indigo, with list rows
// drifting beside it. Shapes only, no text, so it needs no font. The picture is committed; the
// build does not run this. To draw it again:
//
//   g++ -std=c++20 -fPIC make_brand.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/make_brand
//   /tmp/make_brand ../../app/ui/assets/welcome_brand.png
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>

#include "brand_shapes.h"

namespace {

// A list row: an avatar dot and two text bars.
void row(QPainter &p, QPointF at, double width, double opacity)
{
    p.setOpacity(opacity);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 60));
    p.drawRoundedRect(QRectF(at, QSizeF(width, 56)), 14, 14);
    p.setBrush(QColor(255, 255, 255, 150));
    p.drawEllipse(QRectF(at + QPointF(14, 14), QSizeF(28, 28)));
    p.setBrush(QColor(255, 255, 255, 130));
    p.drawRoundedRect(QRectF(at + QPointF(54, 15), QSizeF(width * 0.5, 9)), 4.5, 4.5);
    p.setBrush(QColor(255, 255, 255, 80));
    p.drawRoundedRect(QRectF(at + QPointF(54, 32), QSizeF(width * 0.68, 8)), 4, 4);
    p.setOpacity(1);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_brand OUTPUT.png\n");
        return 2;
    }
    const QSize size(1160, 360);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // The ground: the product's indigo, lighter towards the upper right.
    QLinearGradient ground(0, size.height(), size.width(), 0);
    ground.setColorAt(0, rgba(0xFF2E3A70));
    ground.setColorAt(0.55, rgba(0xFF4E5B92));
    ground.setColorAt(1, rgba(0xFF7B86C8));
    p.fillRect(image.rect(), ground);

    // Soft light behind the envelope and two quiet circles at the edges.
    QRadialGradient glow(QPointF(580, 170), 300);
    glow.setColorAt(0, QColor(255, 255, 255, 70));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(image.rect(), glow);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 16));
    p.drawEllipse(QPointF(60, 330), 190, 190);
    p.drawEllipse(QPointF(1120, 20), 150, 150);

    // Rows of a mail list drifting on both sides.
    row(p, QPointF(70, 70), 250, 0.55);
    row(p, QPointF(40, 150), 280, 0.8);
    row(p, QPointF(90, 230), 230, 0.45);
    row(p, QPointF(830, 90), 260, 0.75);
    row(p, QPointF(860, 170), 240, 0.5);
    row(p, QPointF(820, 250), 270, 0.35);

    // The envelope with its shadow.
    const QRectF env(430, 82, 300, 200);
    for (int i = 0; i < 12; ++i) {
        p.setBrush(QColor(10, 16, 50, 9));
        p.drawRoundedRect(env.translated(0, 10).adjusted(-i, -i + 4, i, i), 24 + i, 24 + i);
    }
    p.setBrush(rgba(0xFFFDFDFF));
    p.drawRoundedRect(env, 24, 24);
    QPainterPath flap;
    flap.moveTo(env.left() + 18, env.top() + 26);
    flap.lineTo(env.center().x(), env.top() + 118);
    flap.lineTo(env.right() - 18, env.top() + 26);
    QPen line(rgba(0xFF4E5B92), 14, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(line);
    p.setBrush(Qt::NoBrush);
    p.drawPath(flap);
    p.setPen(QPen(rgba(0xFFB7C4FF), 10, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(env.left() + 40, env.bottom() - 36), QPointF(env.left() + 110, env.bottom() - 36));

    // The AI's sparkle at the envelope's corner, in amber, with two small ones.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 235));
    p.drawEllipse(QPointF(env.right() - 6, env.top() + 4), 46, 46);
    p.setBrush(rgba(0xFFF59E0B));
    p.drawPath(sparkle(QPointF(env.right() - 6, env.top() + 4), 32));
    p.setBrush(QColor(255, 255, 255, 220));
    p.drawPath(sparkle(QPointF(env.right() + 60, env.top() - 30), 13));
    p.drawPath(sparkle(QPointF(env.left() - 40, env.bottom() - 10), 10));
    p.end();
    return image.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
