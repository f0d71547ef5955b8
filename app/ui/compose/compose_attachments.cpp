/*
 * Keeps the composer's list of files and adds to it from memory or from disk, holding the added
 * ones to a total limit. Both disk paths check a file's size first, read it on another thread and
 * then pass the bytes to add(), which checks the limit again. Results go out through the host's
 * callbacks. Because reading suspends, the object may be gone when a coroutine resumes, so each
 * checks its guard before touching a member.
 */
#include "ui/compose/compose_attachments.h"

#include "mail/parse_pool.h"
#include "model/attachment_info.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

namespace {

const QString kLimitText = QStringLiteral("Eklerin toplamı 25 MB'ı geçemez. Büyük dosyalar için bulut bağlantısı paylaşın.");

// A file's bytes, read off the GUI thread; none when it cannot be read.
QCoro::Task<std::optional<QByteArray>> readWhole(QString path)
{
    // The lambda owns its path, so the read does not depend on the caller's string. An empty file
    // yields an empty array, which is distinct from nullopt for a file that cannot be opened.
    return parse_pool::run<std::optional<QByteArray>>([path = std::move(path)]() -> std::optional<QByteArray> {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    });
}

} // namespace

QString ComposeAttachments::fileNameOf(const QString &path)
{
    // Without a separator both searches give -1, so cut + 1 is 0 and the whole string is returned.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

QString ComposeAttachments::summaryOf(const QList<OutgoingAttachment> &attachments)
{
    // Used only for its sizeLabel(), which words the total.
    AttachmentInfo total;
    total.size = 0;
    for (const OutgoingAttachment &a : attachments)
        total.size += a.data.size();
    return QString::number(attachments.size()) + QStringLiteral(" ek · ") + total.sizeLabel() + QStringLiteral(" / 25 MB");
}

QString ComposeAttachments::mimeOf(const QString &name, const QByteArray &bytes)
{
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFileNameAndData(name, bytes.left(16));
    return type.isValid() && !type.isDefault() ? type.name() : QStringLiteral("application/octet-stream");
}

qint64 ComposeAttachments::bytes() const
{
    qint64 sum = 0;
    for (const OutgoingAttachment &a : files_)
        sum += a.data.size();
    return sum;
}

void ComposeAttachments::setLoading(bool on)
{
    loading_ = on;
    host_.changed(false);
}

bool ComposeAttachments::add(const QString &name, QByteArray bytes)
{
    // A total of exactly kLimit, 25 × 1024 × 1024 bytes, is still accepted. A refusal leaves the
    // list unchanged.
    if (this->bytes() + bytes.size() > kLimit) {
        host_.error(kLimitText);
        return false;
    }
    const QString own = fileNameOf(name);
    // Braced initialisers are evaluated from left to right, so mimeOf() reads the bytes before
    // they are moved away.
    files_.append(OutgoingAttachment{own, mimeOf(own, bytes), std::move(bytes)});
    host_.changed(true);
    return true;
}

void ComposeAttachments::append(OutgoingAttachment file)
{
    // These bytes still count in bytes(), so they reduce what add() will accept later.
    files_.append(std::move(file));
    host_.changed(false);
}

void ComposeAttachments::remove(int index)
{
    if (index < 0 || index >= files_.size())
        return;
    files_.removeAt(index);
    host_.changed(false);
}

// Files attached before a refusal stay attached, and the paths after it are not tried.
QCoro::Task<> ComposeAttachments::attachChosen(QStringList paths)
{
    const AliveToken::Guard alive = alive_.guard();
    for (const QString &path : paths) {
        // Refused by its size before a byte is read: a file far over the limit is never loaded.
        if (const QFileInfo info(path); info.isFile() && bytes() + info.size() > kLimit) {
            host_.error(kLimitText);
            co_return;
        }
        auto read = readWhole(path);
        std::optional<QByteArray> bytes = co_await std::move(read);
        // The composer may have been destroyed during the read; from here no member may be touched
        // unless the guard holds.
        if (!alive)
            co_return;
        if (!bytes) {
            host_.error(QStringLiteral("Eklenemedi: ") + fileNameOf(path) + QStringLiteral(" (klasör ya da okunamayan dosya)"));
            co_return;
        }
        if (!add(path, std::move(*bytes)))
            co_return;
    }
    host_.error(QString());
}

QCoro::Task<> ComposeAttachments::attachPaths(QStringList paths)
{
    const AliveToken::Guard alive = alive_.guard();
    bool limitHit = false;
    QStringList failed;
    int added = 0;
    for (const QString &path : paths) {
        const QString name = fileNameOf(QFileInfo(path).absoluteFilePath());
        const QFileInfo info(path);
        if (!info.exists() || !info.isFile()) {
            failed << name;
            continue;
        }
        const qint64 length = info.size();
        bool duplicate = false;
        // Compares name and length, not content. Files added earlier in the same drop count too,
        // since files_ is read afresh for each path.
        for (const OutgoingAttachment &a : files_)
            duplicate = duplicate || (a.filename == name && a.data.size() == length);
        if (duplicate)
            continue;
        // Ends the whole drop, so a smaller file later in the list is not tried, whereas an
        // unreadable one is merely noted and passed over.
        if (bytes() + length > kLimit) {
            limitHit = true;
            break;
        }
        auto read = readWhole(path);
        std::optional<QByteArray> bytes = co_await std::move(read);
        if (!alive)
            co_return;
        if (!bytes) {
            failed << name;
            continue;
        }
        if (add(name, std::move(*bytes)))
            ++added;
    }
    if (host_.closed())
        co_return;
    // The limit takes precedence over unreadable files: when both occur, the failed names are not
    // shown.
    if (limitHit) {
        const int left = int(paths.size()) - added - int(failed.size());
        host_.error(added > 0 ? kLimitText + QStringLiteral(" ") + QString::number(added) + QStringLiteral(" dosya eklendi, ") +
                                    QString::number(left) + QStringLiteral(" dosya eklenmedi.")
                              : kLimitText);
    } else if (!failed.isEmpty()) {
        host_.error(QStringLiteral("Eklenemedi: ") + failed.join(QStringLiteral(", ")) + QStringLiteral(" (klasör ya da okunamayan dosya)"));
    } else {
        host_.error(QString());
    }
}
