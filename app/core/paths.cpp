#include "core/paths.h"

#include "core/failure.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// Creates the missing folders of an absolute, clean path from the top down. Only folders made
// here are set to 0700: the umask may have narrowed the mode, and a folder that existed before is
// the user's business.
bool createOwnerOnly(const QString &path)
{
    QStringList missing;
    QString existing = path;
    while (!QFileInfo::exists(existing)) {
        missing.prepend(existing);
        const QString parent = QFileInfo(existing).path();
        if (parent == existing)
            return false;
        existing = parent;
    }
    if (!QFileInfo(existing).isDir())
        return false;

    for (const QString &dir : std::as_const(missing)) {
        if (QDir().mkdir(dir, ownerOnly)) {
            if (!QFile::setPermissions(dir, ownerOnly))
                return false;
        } else if (!QFileInfo(dir).isDir()) {
            // Another process may have made it meanwhile; anything else is a failure.
            return false;
        }
    }
    return true;
}

[[noreturn]] void failTempDir(const QString &path)
{
    throw Failure(QStringLiteral("Geçici klasör güvenli değil: ") + path);
}

} // namespace

QString appDataPath()
{
    const QString path = qEnvironmentVariable("TOLVI_DATA_DIR").trimmed();
    if (!path.isEmpty())
        return path;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/tolvi_mail");
}

QString appDataDir()
{
    const QString path = appDataPath();
    if (!createOwnerOnly(QDir::cleanPath(QDir::current().absoluteFilePath(path))))
        throw Failure(QStringLiteral("Veri klasörü oluşturulamadı: ") + path);
    return path;
}

QString privateTempDir()
{
    const uid_t uid = ::getuid();
    const QString path = QDir::tempPath() + QStringLiteral("/tolvi_mail-") + QString::number(uid);
    const QByteArray native = QFile::encodeName(path);

    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        throw Failure(QStringLiteral("Geçici klasör oluşturulamadı: ") + path);

    // Checked and tightened through one descriptor opened without following a link, so the folder
    // cannot be swapped between the check and the chmod. Whoever owns the shared temporary folder
    // may have made this name first; such a folder is never used.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        failTempDir(path);
    struct stat st {};
    const bool owned = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid;
    const bool ownerOnlyMode = (st.st_mode & 07777) == 0700;
    const bool ok = owned && (ownerOnlyMode || ::fchmod(fd, 0700) == 0);
    ::close(fd);
    if (!ok)
        failTempDir(path);
    return path;
}

QString newStampedFolder(const QString &parent)
{
    const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());
    for (int n = 0; n < 1000; ++n) {
        const QString candidate = parent + QLatin1Char('/') + stamp + (n ? QLatin1Char('-') + QString::number(n) : QString());
        if (QDir().mkdir(candidate)) {
            QFile::setPermissions(candidate, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            return candidate;
        }
    }
    return QString();
}
