#pragma once
#include "core/export.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <optional>

// Images of a mail: inline parts, data: URLs and, after "Göster", remote images. Only the raster
// formats the reading pane previews are read (PNG, JPEG, GIF, WebP, BMP), whatever a part or a
// server claims, and an image larger than kMaxImageSide on a side is scaled down while it is
// decoded, so a small file cannot claim a huge canvas.
namespace mailimage {

inline constexpr int kMaxImageSide = 4096;
// Decoded pixels of the remote and own images one mail shows at most (two canvases of the
// largest side); images past it are refused undecoded, by the size their headers claim.
inline constexpr qint64 kMaxMailPixels = 2LL * kMaxImageSide * kMaxImageSide;

// The decoded image; null when the bytes are no image of an allowed format.
TOLVI_EXPORT QImage decode(const QByteArray &bytes);
// The size the image will have once decoded, read from its header; nothing when decode would
// fail on the header already.
TOLVI_EXPORT std::optional<QSize> size(const QByteArray &bytes);

// The size the image has in its own header, in any format Qt reads (the web engine decodes
// more than the reading pane previews), without decoding it; nothing when no reader knows it.
TOLVI_EXPORT std::optional<QSize> headerSize(const QByteArray &bytes);

// The bytes of a data: URL (as text) whose media type is an image type; nothing for any other
// address.
TOLVI_EXPORT std::optional<QByteArray> dataUrlImageBytes(QStringView source);

} // namespace mailimage
