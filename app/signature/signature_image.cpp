#include "signature/signature_image.h"

#include "core/pool_task.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QThreadPool>
#include <cmath>

namespace sigimage {
namespace {

// The decoder may allocate this much for one frame (MB): the largest allowed image at eight
// bytes a pixel (16-bit channels) fits.
constexpr int kAllocationLimitMb = 512;
constexpr int kMaxPasses = 8;

bool hasTransparency(const QImage &image)
{
    if (!image.hasAlphaChannel())
        return false;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(line[x]) < 255)
                return true;
    }
    return false;
}

QByteArray encode(const QImage &image, const char *format, int quality)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image))
        throw Failure(QStringLiteral("Görsel yeniden kodlanamadı: ") + writer.errorString());
    return out;
}

QByteArray formatOf(const QString &mime)
{
    return mime.mid(6).toLatin1(); // "image/png" → "png"
}

} // namespace
} // namespace sigimage

SignatureImageTooLarge::SignatureImageTooLarge(int width, int height)
    : Failure(QStringLiteral("Görsel çok büyük: %1 × %2 piksel (en fazla 60 megapiksel). Daha küçük bir görsel seçin.")
                  .arg(width)
                  .arg(height))
{
}

QString signatureImageMime(const QByteArray &bytes)
{
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return QStringLiteral("image/png");
    if (bytes.startsWith("\xFF\xD8\xFF"))
        return QStringLiteral("image/jpeg");
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return QStringLiteral("image/gif");
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return QStringLiteral("image/webp");
    if (bytes.startsWith("BM") && bytes.size() >= 26)
        return QStringLiteral("image/bmp");
    return QString();
}

std::optional<SignatureImage> shrinkSignatureImageSync(const QByteArray &bytes, int maxWidth, qint64 maxBytes)
{
    using namespace sigimage;
    const QString mime = signatureImageMime(bytes);
    if (mime.isEmpty())
        return std::nullopt;
    QByteArray copy = bytes; // the buffer reads a copy it owns (shared, not duplicated)
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, formatOf(mime));
    reader.setDecideFormatFromContent(false);
    reader.setAllocationLimit(kAllocationLimitMb);
    // A phone photo is stored as the sensor saw it and says in its EXIF how to turn it: read it
    // turned, so that every width below is the width it is seen at. The header's size and a
    // scaled size are the stored image's, before the turn.
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    const QImageIOHandler::Transformations turn = reader.transformation();
    const bool turned = turn != QImageIOHandler::TransformationNone;
    const bool quarterTurn = turn.testFlag(QImageIOHandler::TransformationRotate90);
    QSize size = quarterTurn ? stored.transposed() : stored;
    if (size.isValid() && qint64(size.width()) * size.height() > kSignatureImageMaxPixels)
        throw SignatureImageTooLarge(size.width(), size.height());

    const bool mailSafe = mime == QLatin1String("image/png") || mime == QLatin1String("image/jpeg") ||
                          mime == QLatin1String("image/gif");
    // A photo wider than wanted is decoded at the wanted width where the decoder can (JPEG
    // scales while it decodes); the passes below start at that width anyway.
    if (size.isValid() && size.width() > maxWidth && reader.supportsOption(QImageIOHandler::ScaledSize)) {
        const int height = std::max(1, int(std::lround(double(size.height()) * maxWidth / size.width())));
        reader.setScaledSize(quarterTurn ? QSize(height, maxWidth) : QSize(maxWidth, height));
    }
    QImage frame = reader.read(); // the first frame of an animation
    if (frame.isNull())
        return std::nullopt;
    if (!size.isValid()) {
        size = frame.size();
        if (qint64(size.width()) * size.height() > kSignatureImageMaxPixels)
            throw SignatureImageTooLarge(size.width(), size.height());
    }
    const int decodedWidth = size.width();
    // A turned photo is written again upright: not every mail reader turns it by its EXIF.
    if (mailSafe && !turned && bytes.size() <= maxBytes && decodedWidth <= maxWidth)
        return SignatureImage{bytes, false, mime, decodedWidth};

    const bool transparent = hasTransparency(frame);
    if (!transparent && frame.hasAlphaChannel())
        frame = frame.convertToFormat(QImage::Format_RGB32);
    int width = std::min(maxWidth, decodedWidth);
    QByteArray out;
    int outWidth = width;
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        const QImage scaled = width == frame.width() ? frame : frame.scaledToWidth(width, Qt::SmoothTransformation);
        bool fits = false;
        if (transparent) {
            out = encode(scaled, "png", 0); // quality 0: the strongest compression
            fits = out.size() <= maxBytes;
        } else {
            for (int quality : {85, 75, 65}) {
                out = encode(scaled, "jpeg", quality);
                if (out.size() <= maxBytes) {
                    fits = true;
                    break;
                }
            }
        }
        outWidth = scaled.width();
        if (fits)
            break;
        const int next = int(std::lround(width * 0.8));
        if (next < kSignatureImageMinWidth)
            break;
        width = next;
    }
    return SignatureImage{out, true, transparent ? QStringLiteral("image/png") : QStringLiteral("image/jpeg"), outWidth};
}

QString signatureImageDataUri(const SignatureImage &image)
{
    return QStringLiteral("data:") + image.mime + QStringLiteral(";base64,") + QString::fromLatin1(image.bytes.toBase64());
}

std::optional<QByteArray> signatureDataUriBytes(const QString &uri)
{
    const QString text = uri.trimmed();
    if (!text.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
        return std::nullopt;
    const qsizetype comma = text.indexOf(u',');
    if (comma < 0)
        return std::nullopt;
    const QString header = text.mid(5, comma - 5);
    const QString payload = text.mid(comma + 1);
    if (header.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive)) {
        QByteArray compact;
        compact.reserve(payload.size());
        for (QChar c : payload)
            if (!c.isSpace())
                compact += c.toLatin1();
        QByteArray::FromBase64Result decoded =
            QByteArray::fromBase64Encoding(compact, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        return std::move(decoded.decoded);
    }
    return QByteArray::fromPercentEncoding(payload.toUtf8());
}

QThreadPool &signatureImagePool()
{
    static QThreadPool *shared = newOwnPool(QStringLiteral("signature-images"), 2);
    return *shared;
}

QCoro::Task<std::optional<SignatureImage>> shrinkSignatureImage(QByteArray bytes, int maxWidth, qint64 maxBytes)
{
    auto job = [bytes = std::move(bytes), maxWidth, maxBytes] { return shrinkSignatureImageSync(bytes, maxWidth, maxBytes); };
    auto task = runOnPool<std::optional<SignatureImage>>(signatureImagePool(), std::move(job));
    std::optional<SignatureImage> result = co_await std::move(task);
    co_return result;
}
