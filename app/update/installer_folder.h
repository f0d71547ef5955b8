#pragma once
#include "core/export.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

// The folder the installers are downloaded into and started from. It must be ours alone: made
// with owner-only access when missing, and refused (UpdateException) when another user owns it,
// others may write or read in it, or it is a link. Before an installer starts, the folder is
// cleared of everything else, so nothing planted beside the installer is started with it.
namespace installer_folder {

// Makes the folder when missing and checks it; the folder's path.
TOLVI_EXPORT QString ensurePrivate(const QString &folder);
// Removes every entry of the folder but the file named keep; false when something stays.
TOLVI_EXPORT bool keepOnly(const QString &folder, const QString &keep);
// The lower-case hexadecimal SHA-256 of the file's content and its length, read on a worker
// thread; an empty digest when it cannot be read.
struct Digest {
    QByteArray sha256;
    qint64 size = -1;
};
TOLVI_EXPORT QCoro::Task<Digest> digestOf(QString path);

} // namespace installer_folder
