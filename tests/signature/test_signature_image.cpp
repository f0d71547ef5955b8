// Signature image shrinking: what stays, what is encoded again and at which width, the types read
// from the bytes, the header-only refusal of huge images and the scaled decode of a large photo.
#include "signature/signature_image.h"
#include "support/wait.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTest>
#include <QThreadPool>
#include <QtEndian>

namespace {

QByteArray encoded(const QImage &image, const char *format, int quality = -1)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format, quality))
        qFatal("cannot write %s", format);
    return out;
}

// Noise compresses badly, so an image of it stays large at every width.
QImage noise(int width, int height, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(width, height, format);
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = random.generate() | 0xFF000000u;
    }
    return image;
}

QImage filled(int width, int height, QRgb colour, QImage::Format format = QImage::Format_ARGB32)
{
    QImage image(width, height, format);
    image.fill(colour);
    return image;
}

int widthOf(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).size().width();
}

// A JPEG whose left half is red and right half blue, as a camera stores it: the pixels as the
// sensor saw them and an EXIF orientation (1, 3, 6 or 8) that says how to turn them.
QByteArray turnedJpeg(QSize stored, int orientation)
{
    QImage image(stored, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < stored.height(); ++y)
        std::fill_n(reinterpret_cast<QRgb *>(image.scanLine(y)), stored.width() / 2, qRgb(255, 0, 0));
    const QByteArray jpeg = encoded(image, "JPEG", 90);
    // APP1: "Exif", a big-endian TIFF header, one IFD with the one Orientation entry (SHORT).
    QByteArray exif("Exif\0\0MM\0\x2A\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\0\0\0\0\0\0\0\0\0", 32);
    exif[25] = char(orientation);
    QByteArray segment("\xFF\xE1", 2);
    segment += char((exif.size() + 2) >> 8);
    segment += char((exif.size() + 2) & 0xFF);
    segment += exif;
    return jpeg.left(2) + segment + jpeg.mid(2);
}

quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char byte : data) {
        crc ^= static_cast<unsigned char>(byte);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void appendChunk(QByteArray &png, const QByteArray &typeAndData)
{
    char word[4];
    qToBigEndian(quint32(typeAndData.size() - 4), word);
    png.append(word, 4);
    png.append(typeAndData);
    qToBigEndian(crc32(typeAndData), word);
    png.append(word, 4);
}

// A PNG of the given size whose pixel data is a few bytes of nothing: only its header reads.
QByteArray pngHeaderOnly(quint32 width, quint32 height)
{
    QByteArray ihdr("IHDR");
    char size[8];
    qToBigEndian(width, size);
    qToBigEndian(height, size + 4);
    ihdr.append(size, 8);
    ihdr.append("\x08\x02\x00\x00\x00", 5); // 8-bit RGB
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    appendChunk(out, ihdr);
    appendChunk(out, QByteArray("IDAT") + QByteArray(16, '\x00'));
    return out;
}

// Two frames of one pixel, looping: an animation Qt reads and cannot write.
QByteArray animatedGif()
{
    const QByteArray frame = QByteArray::fromHex("21f90400050000002c0000000001000100000202440100");
    return QByteArray::fromHex("47494638396101000100800000000000ffffff") +
           QByteArray::fromHex("21ff0b4e45545343415045322e300301000000") + frame + frame + QByteArray("\x3b");
}

} // namespace

class TestSignatureImage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void typesAreReadFromTheBytes()
    {
        QCOMPARE(signatureImageMime(encoded(filled(4, 4, 0xFF112233), "PNG")), QStringLiteral("image/png"));
        QCOMPARE(signatureImageMime(encoded(filled(4, 4, 0xFF112233), "JPEG")), QStringLiteral("image/jpeg"));
        QCOMPARE(signatureImageMime(animatedGif()), QStringLiteral("image/gif"));
        QCOMPARE(signatureImageMime(encoded(filled(4, 4, 0xFF112233), "BMP")), QStringLiteral("image/bmp"));
        QCOMPARE(signatureImageMime(encoded(filled(4, 4, 0xFF112233), "WEBP")), QStringLiteral("image/webp"));
        QCOMPARE(signatureImageMime(QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\"/>")), QString());
        QCOMPARE(signatureImageMime(QByteArray("BM")), QString());
    }

    void smallMailSafeImagesStay()
    {
        const QByteArray png = encoded(filled(120, 60, 0x80FF0000), "PNG");
        const std::optional<SignatureImage> r = shrinkSignatureImageSync(png, kSignatureLogoMaxWidth, kSignatureLogoMaxBytes);
        QVERIFY(r);
        QVERIFY(!r->changed);
        QCOMPARE(r->bytes, png);
        QCOMPARE(r->mime, QStringLiteral("image/png"));
        QCOMPARE(r->width, 120);

        const QByteArray gif = animatedGif();
        const std::optional<SignatureImage> kept = shrinkSignatureImageSync(gif, 440, 153600);
        QVERIFY(kept && !kept->changed);
        QCOMPARE(kept->bytes, gif); // the animation with it
        const std::optional<SignatureImage> frame = shrinkSignatureImageSync(gif, 440, 10);
        QVERIFY(frame && frame->changed);
        QCOMPARE(frame->mime, QStringLiteral("image/jpeg"));
        QCOMPARE(frame->width, 1);
    }

    // WebP and BMP are never handed back as they came, however small.
    void webpAndBmpAreAlwaysEncodedAgain_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("webp") << QByteArray("WEBP");
        QTest::newRow("bmp") << QByteArray("BMP");
    }
    void webpAndBmpAreAlwaysEncodedAgain()
    {
        QFETCH(QByteArray, format);
        const QByteArray opaque = encoded(filled(64, 32, 0xFF3366AA), format.constData(), 100);
        const std::optional<SignatureImage> r = shrinkSignatureImageSync(opaque, 440, 153600);
        QVERIFY(r && r->changed);
        QCOMPARE(r->mime, QStringLiteral("image/jpeg"));
        QCOMPARE(r->width, 64);
        QCOMPARE(signatureImageMime(r->bytes), QStringLiteral("image/jpeg"));
        const QByteArray clear = encoded(filled(64, 32, 0x403366AA), format.constData(), 100);
        const std::optional<SignatureImage> p = shrinkSignatureImageSync(clear, 440, 153600);
        QVERIFY(p && p->changed);
        QCOMPARE(p->mime, format == "BMP" ? QStringLiteral("image/jpeg") : QStringLiteral("image/png"));
    }

    void largeImagesShrinkToTheBudget()
    {
        // A wide JPEG photo for a banner: at most 1200 px, within the budget.
        const QByteArray photo = encoded(noise(2000, 600), "JPEG", 95);
        QVERIFY(photo.size() > kSignatureBannerMaxBytes);
        const std::optional<SignatureImage> banner =
            shrinkSignatureImageSync(photo, kSignatureBannerMaxWidth, kSignatureBannerMaxBytes);
        QVERIFY(banner && banner->changed);
        QCOMPARE(banner->mime, QStringLiteral("image/jpeg"));
        QVERIFY(banner->width <= 1200);
        QVERIFY(banner->bytes.size() <= kSignatureBannerMaxBytes);
        QCOMPARE(widthOf(banner->bytes), banner->width);

        // An opaque PNG with an alpha channel becomes a JPEG; one transparent pixel keeps PNG.
        QImage opaque = filled(600, 300, 0xFF20A020);
        const std::optional<SignatureImage> asJpeg = shrinkSignatureImageSync(encoded(opaque, "PNG"), 440, 153600);
        QVERIFY(asJpeg && asJpeg->changed);
        QCOMPARE(asJpeg->mime, QStringLiteral("image/jpeg"));
        QCOMPARE(asJpeg->width, 440);
        opaque.setPixel(5, 5, qRgba(0, 0, 0, 254));
        const std::optional<SignatureImage> asPng = shrinkSignatureImageSync(encoded(opaque, "PNG"), 440, 153600);
        QVERIFY(asPng && asPng->changed);
        QCOMPARE(asPng->mime, QStringLiteral("image/png"));
        QCOMPARE(asPng->width, 440);
    }

    void whatNeverFitsComesBackAtTheLastWidth()
    {
        // Transparent noise: 440, 352, 282 are tried, 226 would be below 240.
        QImage clear = noise(1000, 1000, QImage::Format_ARGB32);
        clear.setPixel(0, 0, qRgba(1, 2, 3, 10));
        const std::optional<SignatureImage> r = shrinkSignatureImageSync(encoded(clear, "PNG"), 440, 153600);
        QVERIFY(r && r->changed);
        QCOMPARE(r->mime, QStringLiteral("image/png"));
        QCOMPARE(r->width, 282);
        QVERIFY(r->bytes.size() > 153600);

        // Narrower than 240 already: encoded once at its own width.
        const std::optional<SignatureImage> narrow = shrinkSignatureImageSync(encoded(noise(100, 3000), "PNG"), 440, 153600);
        QVERIFY(narrow && narrow->changed);
        QCOMPARE(narrow->width, 100);
        QCOMPARE(narrow->mime, QStringLiteral("image/jpeg"));
    }

    void notAnImageGivesNothing()
    {
        QVERIFY(!shrinkSignatureImageSync(QByteArray("merhaba"), 440, 153600));
        QVERIFY(!shrinkSignatureImageSync(QByteArray(), 440, 153600));
        const QByteArray png = encoded(noise(50, 50), "PNG");
        QVERIFY(!shrinkSignatureImageSync(png.left(png.size() / 3), 440, 153600)); // cut short: "bozuk"
        QVERIFY(!shrinkSignatureImageSync(pngHeaderOnly(300, 200), 440, 153600));
    }

    // A header naming a huge image is refused before a byte of it is decoded.
    void hugeImagesAreRefusedByTheirHeader()
    {
        try {
            shrinkSignatureImageSync(pngHeaderOnly(10000, 7000), 440, 153600);
            QFAIL("no refusal");
        } catch (const SignatureImageTooLarge &e) {
            QCOMPARE(e.message(),
                     QStringLiteral("Görsel çok büyük: 10000 × 7000 piksel (en fazla 60 megapiksel). Daha küçük bir görsel seçin."));
        }
        QVERIFY_THROWS_EXCEPTION(SignatureImageTooLarge, shrinkSignatureImageSync(pngHeaderOnly(65535, 65535), 440, 153600));
    }

    // A 48-megapixel photo is decoded at the width it is wanted at and shrinks like any other.
    void largePhotoDecodesScaled()
    {
        const QByteArray photo = encoded(filled(8000, 6000, 0xFF806040, QImage::Format_RGB32), "JPEG", 60);
        const std::optional<SignatureImage> r = shrinkSignatureImageSync(photo, 1200, 307200);
        QVERIFY(r && r->changed);
        QCOMPARE(r->width, 1200);
        QCOMPARE(r->mime, QStringLiteral("image/jpeg"));
    }

    // A phone photo comes out the way it is seen, whether it is small enough to keep or decoded
    // scaled: its width is the turned one, and its pixels stand upright (not every reader turns
    // by the EXIF, so a turned photo is always written again).
    void exifOrientationIsApplied_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<QSize>("seen");
        QTest::addColumn<QString>("redAt"); // the side the stored left half is seen at
        const QList<std::tuple<const char *, int, QString>> turns = {
            {"1 (upright)", 1, QStringLiteral("left")},
            {"3 (upside down)", 3, QStringLiteral("right")},
            {"6 (a quarter right)", 6, QStringLiteral("top")},
            {"8 (a quarter left)", 8, QStringLiteral("bottom")},
        };
        for (const auto &[name, orientation, side] : turns) {
            const bool quarter = orientation == 6 || orientation == 8;
            QTest::addRow("%s, small", name) << orientation << QSize(300, 150) << (quarter ? QSize(150, 300) : QSize(300, 150)) << side;
            QTest::addRow("%s, scaled", name) << orientation << QSize(3000, 1500) << (quarter ? QSize(1200, 2400) : QSize(1200, 600)) << side;
        }
    }
    void exifOrientationIsApplied()
    {
        QFETCH(int, orientation);
        QFETCH(QSize, stored);
        QFETCH(QSize, seen);
        QFETCH(QString, redAt);
        const QByteArray photo = turnedJpeg(stored, orientation);
        const std::optional<SignatureImage> r = shrinkSignatureImageSync(photo, 1200, 3'000'000);
        QVERIFY(r);
        QCOMPARE(r->width, seen.width());
        QCOMPARE(r->changed, orientation != 1 || stored.width() > 1200);
        QImage out;
        QVERIFY(out.loadFromData(r->bytes)); // as a reader that ignores the EXIF draws it
        QCOMPARE(out.size(), seen);
        const int w = out.width(), h = out.height();
        const QMap<QString, QPoint> sides = {{QStringLiteral("left"), {w / 8, h / 2}},
                                             {QStringLiteral("right"), {w - w / 8, h / 2}},
                                             {QStringLiteral("top"), {w / 2, h / 8}},
                                             {QStringLiteral("bottom"), {w / 2, h - h / 8}}};
        const QMap<QString, QString> opposite = {{QStringLiteral("left"), QStringLiteral("right")},
                                                 {QStringLiteral("right"), QStringLiteral("left")},
                                                 {QStringLiteral("top"), QStringLiteral("bottom")},
                                                 {QStringLiteral("bottom"), QStringLiteral("top")}};
        const QColor red = out.pixelColor(sides[redAt]);
        const QColor blue = out.pixelColor(sides[opposite[redAt]]);
        QVERIFY2(red.red() > 200 && red.blue() < 60, qPrintable(redAt));
        QVERIFY2(blue.blue() > 200 && blue.red() < 60, qPrintable(redAt));
    }

    void dataUris()
    {
        const SignatureImage image{QByteArray("\x89PNG\r\n", 6), false, QStringLiteral("image/png"), 1};
        const QString uri = signatureImageDataUri(image);
        QCOMPARE(uri, QStringLiteral("data:image/png;base64,iVBORw0K"));
        QCOMPARE(signatureDataUriBytes(uri), std::optional<QByteArray>(image.bytes));
        QCOMPARE(signatureDataUriBytes(QStringLiteral(" data:image/png;BASE64,iVBO\nRw0K ")), std::optional<QByteArray>(image.bytes));
        QCOMPARE(signatureDataUriBytes(QStringLiteral("data:text/plain,a%20b")), std::optional<QByteArray>("a b"));
        QVERIFY(!signatureDataUriBytes(QStringLiteral("data:image/png;base64,!!!")));
        QVERIFY(!signatureDataUriBytes(QStringLiteral("https://ornek.com/logo.png")));
        QVERIFY(!signatureDataUriBytes(QStringLiteral("data:image/png;base64")));
    }

    void runsOnItsOwnPool()
    {
        const QByteArray png = encoded(filled(600, 300, 0xFF20A020), "PNG");
        const std::optional<SignatureImage> r = wait(shrinkSignatureImage(png, 440, 153600));
        QVERIFY(r && r->changed);
        QCOMPARE(r->width, 440);
        const std::optional<QString> failure = failureTextOf(shrinkSignatureImage(pngHeaderOnly(20000, 20000), 440, 153600));
        QVERIFY(failure && failure->startsWith(QStringLiteral("Görsel çok büyük")));
        QVERIFY(&signatureImagePool() != QThreadPool::globalInstance());
    }
};

QTEST_GUILESS_MAIN(TestSignatureImage)
#include "test_signature_image.moc"
