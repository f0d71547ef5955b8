#pragma once
#include "core/export.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QThreadPool;
class QWidget;
class WindowServices;

// One file picked through the window's services (none without them, or when cancelled).
TOLVI_EXPORT QCoro::Task<std::optional<QString>> pickOneFile(WindowServices *services, QWidget *context, QString title, QString filter);

// The file-type group of the image pickers.
TOLVI_EXPORT QString signatureImageFilter();

// A picked image read, checked and shrunk for a signature.
struct TOLVI_EXPORT SignatureImageLoad {
    enum class Outcome { image, tooLarge, notImage, unreadable, failed };
    Outcome outcome = Outcome::unreadable;
    qint64 fileSize = 0;
    QByteArray bytes; // the image to use
    QString mime;
    int width = 0;
    bool changed = false;
    QString failure; // the failure's text (failed)
    QString dataUri() const;
};

// Reads the file (off the GUI thread), refuses one above 20 MiB before reading it and one that is
// no image by its content (never by its name), and shrinks it within the limits on the image
// worker.
TOLVI_EXPORT QCoro::Task<SignatureImageLoad> loadSignatureImage(QString path, int maxWidth, qint64 maxBytes);
// The same for bytes already in memory.
TOLVI_EXPORT QCoro::Task<SignatureImageLoad> shrinkSignatureBytes(QByteArray bytes, int maxWidth, qint64 maxBytes);

// The designer's own small pool: picked files are read there (one at a time is enough for a
// person choosing pictures), and the editor's engine profile takes it for images it never fetches.
TOLVI_EXPORT QThreadPool &signatureUiPool();

// A size in KB (rounded up) below 1 MiB, else in MB with one decimal.
TOLVI_EXPORT QString signatureKb(qint64 bytes);
