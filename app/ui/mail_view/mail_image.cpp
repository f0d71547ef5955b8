/*
 * Turns a mail image's raw bytes into a size or a QImage through Qt's image reader. size and
 * decode share one format list and one side limit, so the size told from a header is the one
 * decode aims at; headerSize applies neither. dataUrlImageBytes only extracts bytes, and no state
 * is kept between calls.
 */
#include "ui/mail_view/mail_image.h"

#include <QBuffer>
#include <QImageReader>

namespace mailimage {

namespace {

bool allowedFormat(const QByteArray &format)
{
    for (const char *allowed : {"png", "jpeg", "jpg", "gif", "webp", "bmp"}) {
        if (format == allowed)
            return true;
    }
    return false;
}

QSize bounded(QSize size)
{
    if (size.width() <= kMaxImageSide && size.height() <= kMaxImageSide)
        return size;
    // 8192 x 2048 becomes 4096 x 1024. 10000 x 1 would scale to a height of 0, an empty size, so
    // expandedTo lifts it to 1.
    return size.scaled(kMaxImageSide, kMaxImageSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

// A reader of the bytes that takes the format from the content alone; allowed tells whether it
// is one of ours.
struct Reader {
    explicit Reader(const QByteArray &bytes)
    {
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
        reader.setDecideFormatFromContent(true);
        allowed = allowedFormat(reader.format());
    }
    // Declared before the reader, which keeps only a pointer to it, so that it is destroyed after
    // it.
    QBuffer buffer;
    QImageReader reader;
    bool allowed = false;
};

} // namespace

std::optional<QSize> size(const QByteArray &bytes)
{
    Reader r(bytes);
    if (!r.allowed)
        return std::nullopt;
    const QSize natural = r.reader.size();
    if (!natural.isValid() || natural.isEmpty())
        return std::nullopt;
    return bounded(natural);
}

std::optional<QSize> headerSize(const QByteArray &bytes)
{
    Reader r(bytes);
    const QSize natural = r.reader.size();
    if (!natural.isValid() || natural.isEmpty())
        return std::nullopt;
    return natural;
}

QImage decode(const QByteArray &bytes)
{
    Reader r(bytes);
    if (!r.allowed)
        return {};
    const QSize natural = r.reader.size();
    // Without a valid header size no scaling is asked for here; the check after read() bounds the
    // result instead.
    if (natural.isValid() && natural != bounded(natural))
        r.reader.setScaledSize(bounded(natural));
    QImage image = r.reader.read();
    if (!image.isNull() && image.size() != bounded(image.size()))
        image = image.scaled(bounded(image.size()), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

std::optional<QByteArray> dataUrlImageBytes(QStringView source)
{
    if (!source.startsWith(u"data:", Qt::CaseInsensitive))
        return std::nullopt;
    const qsizetype comma = source.indexOf(u',');
    if (comma < 0)
        return std::nullopt;
    // In data:image/png;base64,AAAA the comma is at 21, so this takes the 16 characters from index
    // 5.
    const QString meta = source.sliced(5, comma - 5).toString().toLower();
    if (!meta.startsWith(u"image/"))
        return std::nullopt;
    const QByteArray payload = QByteArray::fromPercentEncoding(source.sliced(comma + 1).toLatin1());
    if (meta.endsWith(u";base64"))
        return QByteArray::fromBase64(payload);
    return payload;
}

} // namespace mailimage
