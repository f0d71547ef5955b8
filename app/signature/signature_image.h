#pragma once
#include "core/export.h"
#include "core/failure.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

class QThreadPool;

// Images of a signature travel inside every mail as data URIs, so a picked image is shrunk
// before use: one that is small and of a mail-safe type (PNG, JPEG, GIF) stays as it is, any
// other is encoded again, as JPEG or, with real transparency, as PNG, and scaled down in steps of
// a fifth until it fits the byte budget, never below 240 px wide unless it was narrower.
//
// The type is read from the bytes, never from a file name. The size is read from the image's
// header before anything is decoded: above kSignatureImageMaxPixels the image is refused with
// SignatureImageTooLarge; a large photo is decoded at the width it is wanted at (a 48-megapixel
// JPEG costs the memory of its 1200-px copy). WebP and BMP are always encoded again.

// The callers' limits.
inline constexpr int kSignatureLogoMaxWidth = 440;
inline constexpr qint64 kSignatureLogoMaxBytes = 153600;
inline constexpr int kSignatureBannerMaxWidth = 1200; // also an image put into the editor
inline constexpr qint64 kSignatureBannerMaxBytes = 307200;
// Files above this are refused by the callers before they are read.
inline constexpr qint64 kSignatureImageMaxFileBytes = 20971520;
// About 60 megapixels: the most an image may have to be decoded at all.
inline constexpr qint64 kSignatureImageMaxPixels = 60000000;
// Never scaled below this width (unless narrower to begin with).
inline constexpr int kSignatureImageMinWidth = 240;

struct SignatureImage {
    QByteArray bytes;
    bool changed = false; // false: bytes are the input's
    QString mime;         // the input's type when unchanged, else "image/png" or "image/jpeg"
    int width = 0;        // of the image in bytes
};

// An image whose header names more pixels than kSignatureImageMaxPixels; its message says so.
class TOLVI_EXPORT SignatureImageTooLarge : public Failure {
public:
    SignatureImageTooLarge(int width, int height);
};

// "image/png", "image/jpeg", "image/gif", "image/webp" or "image/bmp" by the leading bytes;
// empty for anything else (the "Yalnızca PNG, JPG, GIF ya da WEBP…" refusal of the callers).
TOLVI_EXPORT QString signatureImageMime(const QByteArray &bytes);

// The shrink itself, on the calling thread. None when the bytes are not an image of those five
// types that decodes; SignatureImageTooLarge above the pixel limit.
TOLVI_EXPORT std::optional<SignatureImage> shrinkSignatureImageSync(const QByteArray &bytes, int maxWidth,
                                                                    qint64 maxBytes);

// The same on the signature images' own pool (never Qt's global one): the bytes are moved in,
// the result comes back to the caller's thread; a failure of the job is rethrown there.
TOLVI_EXPORT QCoro::Task<std::optional<SignatureImage>> shrinkSignatureImage(QByteArray bytes, int maxWidth,
                                                                             qint64 maxBytes);

// "data:" + mime + ";base64," + the standard base64 of the bytes: how a picked image is stored.
TOLVI_EXPORT QString signatureImageDataUri(const SignatureImage &image);
// The content of a data URI (base64 or percent-encoded, as the URI says; white space in base64
// ignored); none when it is not a data URI or does not decode.
TOLVI_EXPORT std::optional<QByteArray> signatureDataUriBytes(const QString &uri);

// That pool: two threads, so a logo and a banner shrink at the same time.
TOLVI_EXPORT QThreadPool &signatureImagePool();
