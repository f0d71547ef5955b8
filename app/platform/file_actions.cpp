#include "platform/file_actions.h"

#include "core/failure.h"
#include "core/link_scheme.h"
#include "core/neutral_name.h"
#include "core/paths.h"
#include "core/pool_task.h"
#include "core/text_clip.h"
#include "platform/risky_file.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QThreadPool>

namespace {

// Files are written off the window's thread, one after another in the order asked (a large
// attachment takes a while); the pool waits for the write in flight when the program ends.
struct FileWrites : QThreadPool {
    FileWrites()
    {
        setMaxThreadCount(1);
        setObjectName(QStringLiteral("file-writes"));
    }
};

QThreadPool &fileWrites()
{
    static FileWrites pool;
    return pool;
}

constexpr qsizetype kMaxFileNameUnits = 150;
// Longer tails after the last dot are not treated as an extension worth keeping.
constexpr qsizetype kMaxKeptExtensionUnits = 20;

bool isForbidden(QChar c)
{
    switch (c.unicode()) {
    case u'\\': case u'/': case u':': case u'*': case u'?': case u'"': case u'<': case u'>': case u'|':
        return true;
    default:
        return c.unicode() < 0x20;
    }
}

// CON, PRN, AUX, NUL, COM0-9 and LPT0-9 name devices on Windows, with any extension.
bool isDeviceName(const QString &name)
{
    const QString base = name.section(u'.', 0, 0).trimmed().toUpper();
    static const QSet<QString> plain{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                     QStringLiteral("NUL")};
    if (plain.contains(base))
        return true;
    return base.size() == 4 && (base.startsWith(QStringLiteral("COM")) || base.startsWith(QStringLiteral("LPT")))
        && base.at(3).isDigit() && base.at(3).unicode() < 0x80;
}

QString cutKeepingExtension(const QString &name)
{
    if (name.size() <= kMaxFileNameUnits)
        return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    const qsizetype extUnits = dot > 0 ? name.size() - dot : 0;
    if (extUnits < 2 || extUnits > kMaxKeptExtensionUnits)
        return withoutTrailingDotsAndBlanks(clipUtf16(name, kMaxFileNameUnits));
    return clipUtf16(name.left(dot), kMaxFileNameUnits - extUnits) + name.mid(dot);
}

void writeAtomically(const QString &path, const QByteArray &bytes, std::optional<QFile::Permissions> permissions)
{
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly);
    // Set on the temporary file before any byte is in it, so the content is never readable by others.
    if (ok && permissions)
        ok = file.setPermissions(*permissions);
    ok = ok && file.write(bytes) == bytes.size();
    ok = ok && file.commit();
    if (!ok)
        throw Failure(QStringLiteral("Dosya yazılamadı: ") + path + QStringLiteral(" (") + file.errorString()
                      + u')');
}

} // namespace

QString safeFileName(const QString &name)
{
    QString out = name;
    for (QChar &c : out) {
        if (isForbidden(c))
            c = u'_';
    }
    out = withoutTrailingDotsAndBlanks(neutralName(out).trimmed());
    if (out.isEmpty())
        return QStringLiteral("dosya");
    if (isDeviceName(out))
        out.prepend(u'_');
    return cutKeepingExtension(out);
}

QCoro::Task<bool> openExternal(Opener &opener, QString url)
{
    static const QSet<QString> allowed{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"),
                                       QStringLiteral("tel")};
    const QString link = cleanLink(url);
    if (!allowed.contains(linkScheme(link)))
        co_return false;
    const QUrl parsed(link, QUrl::StrictMode);
    if (!parsed.isValid())
        co_return false;
    co_return opener.openUrl(parsed);
}

QCoro::Task<std::optional<QString>> saveAs(Opener &opener, QString name, QByteArray bytes)
{
    auto choosing = opener.chooseSavePath(safeFileName(name));
    const std::optional<QString> path = co_await std::move(choosing);
    if (!path)
        co_return std::nullopt;
    const QString target = *path;
    auto writing = runOnPool<bool>(fileWrites(), [target, bytes] {
        writeAtomically(target, bytes, std::nullopt);
        return true;
    });
    co_await std::move(writing);
    co_return path;
}

QCoro::Task<QString> writeTemp(QString name, QByteArray bytes)
{
    const QString path = privateTempDir() + u'/' + safeFileName(name);
    auto writing = runOnPool<bool>(fileWrites(), [path, bytes] {
        writeAtomically(path, bytes, QFile::ReadOwner | QFile::WriteOwner);
        return true;
    });
    co_await std::move(writing);
    co_return path;
}

QCoro::Task<FileOpen> openFile(Opener &opener, QString file)
{
    // The check reads the start of the file: on the writes' thread, after the file's own write.
    auto checking = runOnPool<bool>(fileWrites(), [file] { return isRiskyToOpen(file); });
    const bool risky = co_await std::move(checking);
    if (risky) {
        // Named first: g++ 12 destroys a task awaited inside a condition twice, which shows as
        // soon as the answer really waits (an overlay of the window).
        auto asking = opener.confirmRiskyOpen(file);
        const bool confirmed = co_await std::move(asking);
        if (!confirmed)
            co_return FileOpen::declined;
    }
    co_return opener.openLocalFile(file) ? FileOpen::opened : FileOpen::failed;
}
