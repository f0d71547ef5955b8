/*
 * Passes attachments from one window to another through files in an owner-only folder. write()
 * puts them into a new sub-folder and returns maps that name the paths; the receiver gives each
 * path to take(), which reads the file and deletes it. take() leaves the emptied sub-folder
 * behind, and sweep() clears such remains. All of them start from the same base path, which
 * depends on the user and the data folder.
 */
#include "ui/compose/handover_folder.h"

#include "core/failure.h"
#include "core/paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// One folder per data folder: a start sweeps only what its own store's windows left, never the
// hand-overs of a program running on another data folder.
QString dataFolderKey()
{
    QString data;
    try {
        data = appDataDir();
    } catch (const std::exception &) {
        // Without a known data folder the key is empty and the base folder's name simply ends
        // earlier.
        return QString();
    }
    // Resolving links gives two spellings of one data folder the same key. canonicalPath() is
    // empty for a folder that does not exist, and then the path is hashed as given.
    const QString canonical = QDir(data).canonicalPath();
    const QByteArray hash = QCryptographicHash::hash((canonical.isEmpty() ? data : canonical).toUtf8(), QCryptographicHash::Sha256);
    // The key is a dash and the first 16 hex digits, 64 bits of the hash.
    return QStringLiteral("-") + QString::fromLatin1(hash.toHex().left(16));
}

QString baseRoot()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return runtime + QStringLiteral("/tolvi-mail-taslak") + dataFolderKey();
    return QDir::tempPath() + QStringLiteral("/tolvi-mail-taslak-") + QString::number(::getuid()) + dataFolderKey();
}

// An owner-only folder of ours: made when missing; refused when it is a link or belongs to
// another user.
bool ownFolder(const QString &path)
{
    QFileInfo info(path);
    if (!info.exists()) {
        if (!QDir().mkdir(path))
            return false;
        QFile::setPermissions(path, kOwnerOnly);
        // QFileInfo keeps what it read before, so the new folder has to be looked at afresh.
        info = QFileInfo(path);
    }
    return info.isDir() && !info.isSymLink() && info.ownerId() == ::getuid();
}

} // namespace

QString HandoverFolder::base()
{
    const QString path = baseRoot();
    if (!ownFolder(path))
        return QString();
    // Repeated on each call, so a folder that already existed gets the owner-only permissions as
    // well.
    QFile::setPermissions(path, kOwnerOnly);
    return path;
}

QList<QMap<QString, QString>> HandoverFolder::write(const QList<OutgoingAttachment> &attachments)
{
    const QString root = base();
    if (root.isEmpty())
        throw Failure(QStringLiteral("geçici klasör oluşturulamadı"));
    const QString folder = newStampedFolder(root); // each hand-over has its own
    if (folder.isEmpty())
        throw Failure(QStringLiteral("geçici klasör oluşturulamadı"));
    QList<QMap<QString, QString>> maps;
    for (qsizetype i = 0; i < attachments.size(); ++i) {
        // Files are named 0, 1, 2 and so on; the attachment's own name travels only in the map and
        // never becomes part of a path.
        const QString path = folder + QLatin1Char('/') + QString::number(i);
        QFile file(path);
        // NewOnly refuses a file that already exists, and a write shorter than the data counts as
        // a failure.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(attachments[i].data) != attachments[i].data.size())
            throw Failure(QStringLiteral("ek yazılamadı: ") + attachments[i].filename);
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        maps.append({{QStringLiteral("path"), path},
                     {QStringLiteral("filename"), attachments[i].filename},
                     {QStringLiteral("mime"), attachments[i].mime}});
    }
    return maps;
}

bool HandoverFolder::isInside(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QString root = QDir(baseRoot()).canonicalPath();
    const QFileInfo file(path);
    if (root.isEmpty() || file.isSymLink() || !file.isFile())
        return false;
    const QFileInfo folder(file.absolutePath());
    // The file's folder must lie exactly one level below the root. With root R, R/a/0 passes
    // because the parent of R/a is R; R/0 and R/a/b/0 fail, their folders having other parents.
    return !folder.isSymLink() && QDir(folder.absoluteFilePath()).canonicalPath().section(u'/', 0, -2) == root;
}

std::optional<QByteArray> HandoverFolder::take(const QString &path)
{
    if (!isInside(path))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    file.close();
    // The bytes are returned only once the file is gone, so a path can be taken once.
    if (!file.remove())
        return std::nullopt;
    return bytes;
}

// Clears each sub-folder, including one whose files still wait for take(), so it must not run
// while a hand-over is under way.
int HandoverFolder::sweep()
{
    const QString root = base();
    if (root.isEmpty())
        return 0;
    int removed = 0;
    const QFileInfoList folders = QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &folder : folders) {
        if (folder.isSymLink()) { // never followed; only the link goes
            QFile::remove(folder.absoluteFilePath());
            continue;
        }
        const QFileInfoList files = QDir(folder.absoluteFilePath()).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QFileInfo &file : files)
            QFile::remove(file.absoluteFilePath()); // a link is removed, not what it names
        // rmdir removes only an empty folder: one with a folder inside stays and is not counted.
        if (QDir(root).rmdir(folder.fileName()))
            ++removed;
    }
    return removed;
}
