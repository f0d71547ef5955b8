#include "mail/local_backend.h"

#include "core/paths.h"
#include "mail/mail_service_exception.h"
#include "store/app_db.h"
#include "store/store_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

[[noreturn]] void failNotFound(const AttachmentInfo &info)
{
    throw MailServiceException(QStringLiteral("Ek dosyası arşivde bulunamadı: ") + info.filename);
}

// True when path lies strictly inside folder; both are clean, and the separator after the
// folder keeps a sibling such as "archive/123" out of "archive/12".
bool isInside(const QString &path, const QString &folder)
{
    return !folder.isEmpty() && path.startsWith(folder + u'/');
}

// The part as a relative path with "/" separators, or nothing when it cannot name a file inside
// the archive: empty, absolute, with a drive letter or a URL scheme ("C:", "file:"), or climbing
// out. Archives come from Windows, so a backslash counts as a separator here too.
std::optional<QString> relativePart(const QString &part)
{
    static const QRegularExpression schemeOrDrive(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    QString rel = part;
    rel.replace(u'\\', u'/');
    if (rel.isEmpty() || rel.startsWith(u'/') || QDir::isAbsolutePath(rel) || schemeOrDrive.match(rel).hasMatch())
        return std::nullopt;
    rel = QDir::cleanPath(rel);
    if (rel == QStringLiteral("..") || rel.startsWith(QStringLiteral("../")) || rel == QStringLiteral("."))
        return std::nullopt;
    return rel;
}

} // namespace

QString LocalBackend::archiveDir(qint64 accountId)
{
    return appDataDir() + QStringLiteral("/archive/") + QString::number(accountId);
}

QCoro::Task<QList<qint64>> LocalBackend::syncAccount(Account, std::function<void(QString)>, SyncOptions)
{
    co_return QList<qint64>();
}

QCoro::Task<std::optional<MailItem>> LocalBackend::ensureBody(MailItem mail)
{
    std::optional<MailItem> stored = db_.mail(mail.id);
    co_return stored ? std::move(stored) : std::optional<MailItem>(std::move(mail));
}

QCoro::Task<QByteArray> LocalBackend::attachment(MailItem mail, AttachmentInfo info)
{
    const std::optional<QString> rel = relativePart(info.part);
    if (!rel)
        failNotFound(info);

    // First the text alone: a part that climbs out is refused before any file is touched.
    const QString root = QDir::cleanPath(QDir::current().absoluteFilePath(archiveDir(mail.accountId)));
    const QString joined = QDir::cleanPath(root + u'/' + *rel);
    if (!isInside(joined, root))
        failNotFound(info);

    // Then the real paths, so a link inside the archive cannot lead out of it. A missing file or
    // folder has no real path and is refused here too.
    const QString realRoot = QFileInfo(root).canonicalFilePath();
    const QFileInfo target(joined);
    const QString realPath = target.canonicalFilePath();
    if (realPath.isEmpty() || !isInside(realPath, realRoot))
        failNotFound(info);
    // Only a regular file: a folder has no content, and a pipe or device would block or never end.
    const QFileInfo real(realPath);
    if (!real.isFile())
        failNotFound(info);

    QFile file(realPath);
    if (!file.open(QIODevice::ReadOnly))
        failNotFound(info);
    if (file.size() > kMaxAttachmentBytes)
        throw MailServiceException(QStringLiteral("Ek dosyası açılamayacak kadar büyük: ") + info.filename);
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        failNotFound(info);
    co_return bytes;
}

QCoro::Task<> LocalBackend::moveTo(MailItem mail, MailFolder folder)
{
    if (folder.accountId != mail.accountId)
        throw MailServiceException(QStringLiteral("Arşivdeki mail yalnız aynı arşivin klasörlerine taşınabilir."));
    QCoro::Task<> write = writer_.runFirst([id = mail.id, to = folder.id](AppDb &db) { db.moveMail(id, to); });
    co_await std::move(write);
}

QCoro::Task<> LocalBackend::moveToTrash(MailItem mail)
{
    QCoro::Task<> write = writer_.runFirst([id = mail.id, accountId = mail.accountId, from = mail.folderId](AppDb &db) {
        const std::optional<qint64> trash = db.folderIdByRole(accountId, FolderRole::trash);
        if (trash && *trash != from)
            db.moveMail(id, *trash);
        else
            db.deleteMail(id);
    });
    co_await std::move(write);
}

QCoro::Task<> LocalBackend::setSeen(MailItem mail, bool seen)
{
    QCoro::Task<> write = writer_.runFirst([id = mail.id, seen](AppDb &db) { db.setSeen(id, seen); });
    co_await std::move(write);
}

QCoro::Task<> LocalBackend::setFlagged(MailItem mail, bool flagged)
{
    QCoro::Task<> write = writer_.runFirst([id = mail.id, flagged](AppDb &db) { db.setFlagged(id, flagged); });
    co_await std::move(write);
}

QCoro::Task<> LocalBackend::send(Outgoing)
{
    throw MailServiceException(
        QStringLiteral("Arşiv hesabından mail gönderilemez. \"Kimden\" alanında gerçek bir hesap seçin."));
    co_return;
}
