/*
 * Turns a picked file into image bytes for a signature. loadSignatureImage reads the file on the
 * pool and checks its size, then hands the bytes to shrinkSignatureBytes, which checks their
 * content and has them shrunk. A std::exception thrown by either awaited step ends as an Outcome
 * with a failure text, so callers look at outcome before using the bytes.
 */
#include "ui/signature/signature_images.h"

#include "core/failure.h"
#include "core/pool_task.h"
#include "signature/signature_image.h"
#include "ui/window_services.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>
#include <cmath>
#include <memory>
#include <qcoro/qcorosignal.h>

namespace {

// A size above the limit comes with empty bytes, so the size has to be tested before the bytes
// mean anything.
struct FileRead {
    qint64 size = -1; // -1: cannot be read
    QByteArray bytes;
};

} // namespace

QThreadPool &signatureUiPool()
{
    // Created on the first call and shared by later ones; initialising a local static is
    // thread-safe.
    static QThreadPool *pool = newOwnPool(QStringLiteral("signature-files"), 1, 10'000);
    return *pool;
}

QCoro::Task<std::optional<QString>> pickOneFile(WindowServices *services, QWidget *context, QString title, QString filter)
{
    if (!services)
        co_return std::nullopt;
    FileRequest request{std::move(title), {std::move(filter)}, false, QStringLiteral("signature-file")};
    auto picking = services->pickFiles(context, std::move(request));
    const QStringList files = co_await std::move(picking);
    if (files.isEmpty())
        co_return std::nullopt;
    co_return files.first();
}

QString signatureImageFilter()
{
    return QStringLiteral("Görseller (*.png *.jpg *.jpeg *.gif *.webp *.bmp)");
}

// Meaningful only for Outcome::image: the other outcomes leave mime and bytes empty here.
QString SignatureImageLoad::dataUri() const
{
    return QStringLiteral("data:") + mime + QStringLiteral(";base64,") + QString::fromLatin1(bytes.toBase64());
}

QCoro::Task<SignatureImageLoad> shrinkSignatureBytes(QByteArray bytes, int maxWidth, qint64 maxBytes)
{
    SignatureImageLoad out;
    // Taken before the bytes are moved into the shrinking below.
    out.fileSize = bytes.size();
    const QString mime = signatureImageMime(bytes);
    if (mime.isEmpty()) {
        out.outcome = SignatureImageLoad::Outcome::notImage;
        co_return out;
    }
    try {
        auto shrinking = shrinkSignatureImage(std::move(bytes), maxWidth, maxBytes);
        const std::optional<SignatureImage> result = co_await std::move(shrinking);
        // The type was recognised from the content, yet no image came of it: unreadable, as
        // opposed to notImage.
        if (!result) {
            out.outcome = SignatureImageLoad::Outcome::unreadable;
            co_return out;
        }
        out.outcome = SignatureImageLoad::Outcome::image;
        out.bytes = result->bytes;
        out.mime = result->mime;
        out.width = result->width;
        out.changed = result->changed;
    } catch (const std::exception &e) {
        out.outcome = SignatureImageLoad::Outcome::failed;
        out.failure = failureText(e);
    }
    co_return out;
}

QCoro::Task<SignatureImageLoad> loadSignatureImage(QString path, int maxWidth, qint64 maxBytes)
{
    SignatureImageLoad out;
    FileRead read;
    try {
        auto reading = runOnPool<FileRead>(signatureUiPool(), [path] {
            FileRead r;
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return r;
            r.size = file.size();
            // Testing the size first keeps a huge file out of memory; the size still goes back, so
            // the coroutine can tell this from a failed open.
            if (r.size <= kSignatureImageMaxFileBytes)
                r.bytes = file.readAll();
            return r;
        });
        read = co_await std::move(reading);
    } catch (const std::exception &e) {
        out.outcome = SignatureImageLoad::Outcome::failed;
        out.failure = QString::fromUtf8(e.what());
        co_return out;
    }
    if (read.size < 0) {
        out.outcome = SignatureImageLoad::Outcome::failed;
        out.failure = QStringLiteral("dosya okunamadı");
        co_return out;
    }
    if (read.size > kSignatureImageMaxFileBytes) {
        out.outcome = SignatureImageLoad::Outcome::tooLarge;
        out.fileSize = read.size;
        co_return out;
    }
    auto shrinking = shrinkSignatureBytes(std::move(read.bytes), maxWidth, maxBytes);
    out = co_await std::move(shrinking);
    // The assignment above replaced the whole struct, so the size measured at opening is set
    // again.
    out.fileSize = read.size;
    co_return out;
}

QString signatureKb(qint64 bytes)
{
    if (bytes < 1024 * 1024)
        return QString::number((bytes + 1023) / 1024) + QStringLiteral(" KB");
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
}
