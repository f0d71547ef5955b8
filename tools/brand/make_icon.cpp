// Draws the program's icon: the brand's envelope with the AI's sparkle on a rounded square of the
// product's indigo. Writes host/assets/tolvi-mail.ico (the Windows executable's icon resource and
// the tray's icon file: 16, 20, 24, 32, 40, 48, 64, 128 and 256 pixels, 32 bits per pixel, the
// 256 image PNG-compressed as the system expects, the others as bitmaps) and
// host/assets/tolvi-mail.png (256 pixels, for desktop entries). Each size is drawn on its own,
// with the strokes kept at least a pixel wide. The files are committed; the build does not run
// this. To draw them again:
//
//   g++ -std=c++20 -fPIC make_icon.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/make_icon
//   /tmp/make_icon ../../host/assets
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtEndian>
#include <cstdio>

#include "brand_shapes.h"
#include <vector>

namespace {

QImage draw(int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size / 256.0;
    p.scale(s, s);

    // The ground.
    QLinearGradient ground(0, 256, 256, 0);
    ground.setColorAt(0, rgba(0xFF2E3A70));
    ground.setColorAt(1, rgba(0xFF5E6BB0));
    p.setPen(Qt::NoPen);
    p.setBrush(ground);
    p.drawRoundedRect(QRectF(8, 8, 240, 240), 52, 52);

    // The envelope.
    const QRectF env(40, 76, 176, 124);
    p.setBrush(rgba(0xFFFDFDFF));
    p.drawRoundedRect(env, 18, 18);
    QPainterPath flap;
    flap.moveTo(env.left() + 14, env.top() + 18);
    flap.lineTo(env.center().x(), env.top() + 74);
    flap.lineTo(env.right() - 14, env.top() + 18);
    p.setPen(QPen(rgba(0xFF3F4C88), std::max(10.0, 1.2 / s), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(flap);

    // The sparkle at the envelope's corner (left out where it would be a blur).
    if (size >= 24) {
        p.setPen(Qt::NoPen);
        p.setBrush(rgba(0xFFFDFDFF));
        p.drawEllipse(QPointF(env.right() - 8, env.top() - 4), 38, 38);
        p.setBrush(rgba(0xFFF59E0B));
        p.drawPath(sparkle(QPointF(env.right() - 8, env.top() - 4), 28));
    }
    p.end();
    return image;
}

void put16(QByteArray &out, quint16 v)
{
    v = qToLittleEndian(v);
    out.append(reinterpret_cast<const char *>(&v), 2);
}

void put32(QByteArray &out, quint32 v)
{
    v = qToLittleEndian(v);
    out.append(reinterpret_cast<const char *>(&v), 4);
}

// One icon image as a device-independent bitmap: the header with the doubled height, the
// pixels bottom-up as BGRA, then the all-clear AND mask (rows padded to 4 bytes).
QByteArray bitmapOf(const QImage &image)
{
    const int n = image.width();
    QByteArray out;
    put32(out, 40);
    put32(out, quint32(n));
    put32(out, quint32(n * 2));
    put16(out, 1);
    put16(out, 32);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    for (int y = n - 1; y >= 0; --y)
        for (int x = 0; x < n; ++x)
            put32(out, image.pixel(x, y));
    const int maskRow = ((n + 31) / 32) * 4;
    out.append(QByteArray(maskRow * n, '\0'));
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icon FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const std::vector<int> sizes{16, 20, 24, 32, 40, 48, 64, 128, 256};
    std::vector<QByteArray> images;
    for (int size : sizes) {
        const QImage image = draw(size);
        if (size == 256) {
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            images.push_back(png);
            if (!image.save(folder + QStringLiteral("/tolvi-mail.png")))
                return 1;
        } else {
            images.push_back(bitmapOf(image));
        }
    }
    QByteArray ico;
    put16(ico, 0);
    put16(ico, 1);
    put16(ico, quint16(sizes.size()));
    quint32 offset = 6 + 16 * quint32(sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        ico.append(char(sizes[i] == 256 ? 0 : sizes[i]));
        ico.append(char(sizes[i] == 256 ? 0 : sizes[i]));
        ico.append(char(0));
        ico.append(char(0));
        put16(ico, 1);
        put16(ico, 32);
        put32(ico, quint32(images[i].size()));
        put32(ico, offset);
        offset += quint32(images[i].size());
    }
    for (const QByteArray &image : images)
        ico.append(image);
    QFile file(folder + QStringLiteral("/tolvi-mail.ico"));
    return file.open(QIODevice::WriteOnly) && file.write(ico) == ico.size() ? 0 : 1;
}
