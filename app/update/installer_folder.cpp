/*
 * Prepares the download folder, empties it and computes file digests for the updater. The three
 * functions report trouble differently: ensurePrivate throws, keepOnly returns false, and digestOf
 * yields a Digest whose size is -1. The folder is checked on each call, also when it existed
 * before.
 */
#include "update/installer_folder.h"

#include "core/pool_task.h"
#include "update/update_exception.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const QString kUnsafe = QStringLiteral("Güncelleme klasörü güvenli değil");

QThreadPool &digestPool()
{
    static QThreadPool *pool = newOwnPool(QStringLiteral("update-digest"), 1, 10'000);
    return *pool;
}

void checkPrivate(const QString &folder)
{
#ifdef Q_OS_UNIX
    // lstat does not follow links, so a link to a directory fails S_ISDIR. The mask 077 covers the
    // group and other bits: 0700 & 077 is 0 and passes, 0750 & 077 is 050 and is refused.
    struct stat info {};
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)
        throw UpdateException(kUnsafe);
#else
    const QFileInfo info(folder);
    if (!info.isDir() || info.isSymLink() || !info.isWritable())
        throw UpdateException(kUnsafe);
#endif
}

} // namespace

namespace installer_folder {

QString ensurePrivate(const QString &folder)
{
    const QFileInfo info(folder);
    // exists() follows links and is false for a dangling one; the second test sends that case to
    // checkPrivate, which refuses it, instead of to mkdir.
    if (!info.exists() && !info.isSymLink()) {
        if (!QDir().mkpath(QFileInfo(folder).absolutePath()) ||
            !QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            throw UpdateException(QStringLiteral("Güncelleme klasörü oluşturulamadı"));
    }
    checkPrivate(folder);
    return folder;
}

bool keepOnly(const QString &folder, const QString &keep)
{
    QDir dir(folder);
    bool clean = true;
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        // The name alone is not enough: a directory or link called keep is removed too. A failed
        // removal is remembered, and the loop goes on with the rest.
        if (entry.fileName() == keep && entry.isFile() && !entry.isSymLink())
            continue;
        // A link to a directory is removed as a link; its target's content is not touched.
        const bool removed = entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                                  : QFile::remove(entry.filePath());
        clean = clean && removed;
    }
    return clean;
}

QCoro::Task<Digest> digestOf(QString path)
{
    auto job = [path] {
        Digest d;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return d;
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (!hash.addData(&file))
            return d;
        d.sha256 = hash.result().toHex();
        d.size = file.size();
        return d;
    };
    auto task = runOnPool<Digest>(digestPool(), std::move(job));
    Digest digest = co_await std::move(task);
    co_return digest;
}

} // namespace installer_folder
