/*
 * Runs self-update in three coroutines whose results feed one another: fetchLatest yields an
 * UpdateInfo, download turns it into a VerifiedInstaller, and installAndExit starts that file and
 * quits. Both network steps go through open(), which follows redirects by hand and returns a reply
 * whose headers have arrived. Failures travel as exceptions, either UpdateException or the more
 * general Failure. A reply can be destroyed while a coroutine is suspended, so it is held in a
 * QPointer and looked at again after each wait.
 */
#include "update/updater.h"

#include "core/failure.h"
#include "core/timed_wait.h"
#include "core/version.h"
#include "net/net_failure_text.h"
#include "update/installer_folder.h"
#include "update/manifest.h"
#include "update/update_exception.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QProcess>
#include <QUrlQuery>

namespace {

// 1 << 20 is 1,048,576 bytes, or 1 MiB.
constexpr qint64 kMaxManifestBytes = 1 << 20;
const QString kTimeout = QStringLiteral("zaman aşımı");

QByteArray userAgent(const QString &version)
{
    return QByteArrayLiteral("TolviMail/") + version.toUtf8() + QByteArrayLiteral(" (Windows)");
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Waits until the reply has news (headers, data or its end); false when the limit passed first.
QCoro::Task<bool> replyNews(QNetworkReply *reply, std::chrono::milliseconds limit, bool data)
{
    OneShot shot;
    const auto fire = [&shot] { shot.fire(true); };
    // The end of the reply counts as news in both modes, so a reply that fails early wakes the
    // waiter at once. A signal emitted before these connections is missed, which is why the
    // reading loops look at the reply's state before they wait. With shot as context, the
    // connections end along with it.
    QObject::connect(reply, &QNetworkReply::finished, &shot, fire);
    if (data)
        QObject::connect(reply, &QIODevice::readyRead, &shot, fire);
    else
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &shot, fire);
    auto waiting = waitForShot(&shot, limit);
    const bool news = co_await std::move(waiting);
    co_return news;
}

[[noreturn]] void throwTransport(QNetworkReply *reply)
{
    throw Failure(net::transportFailureText(reply->error(), reply->errorString()));
}

} // namespace

// Owns one reply for as long as someone holds the shared pointer. Leaving a coroutine by an
// exception therefore also aborts the transfer. The QPointer turns null if the reply was deleted
// elsewhere, and the destructor then does nothing; deleteLater lets signal handlers still running
// on the reply finish.
struct Updater::Opened {
    QPointer<QNetworkReply> reply;
    int status = 0;
    ~Opened()
    {
        if (reply) {
            reply->abort();
            reply->deleteLater();
        }
    }
};

InstallerStart InstallerStart::platform()
{
    InstallerStart start;
    start.startDetached = [](const QString &program, const QStringList &arguments) {
        return QProcess::startDetached(program, arguments);
    };
    start.quit = [] { QCoreApplication::exit(0); };
    return start;
}

Updater::Updater(UpdateSource source, InstallerStart start, UpdaterLimits limits)
    : source_(std::move(source)), start_(std::move(start)), limits_(limits),
      network_(std::make_unique<QNetworkAccessManager>())
{
    // Redirects are followed here, one by one, so each is checked against the portal.
    network_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

Updater::~Updater() = default;

bool Updater::enabled() const
{
    // A development build (below 0.0.1), and a build without the publisher's keys, which could
    // accept no manifest: neither asks the portal.
    if (compareVersions(source_.currentVersion, QStringLiteral("0.0.1")) < 0 || source_.trustedKeys.isEmpty())
        return false;
    // Only the exact value "1" switches updates off; an unset variable or any other value leaves
    // them on.
    return qgetenv("TOLVI_NO_UPDATE") != "1";
}

bool Updater::installed() const
{
    return installedCopy();
}

bool Updater::installedCopy()
{
    // The uninstaller beside the executable is the sign of an installed copy.
    return QFileInfo::exists(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("unins000.exe")));
}

QStringList Updater::installerArguments(bool hidden)
{
    QStringList arguments{QStringLiteral("/VERYSILENT"), QStringLiteral("/SP-"), QStringLiteral("/SUPPRESSMSGBOXES"),
                          QStringLiteral("/NORESTART"), QStringLiteral("/RELAUNCH=1")};
    if (hidden)
        arguments.append(QStringLiteral("/HIDDEN=1"));
    return arguments;
}

// Returns the first reply that is not a redirect, whatever its status, so callers must check for
// 200 themselves. The limit covers all hops together: with 10 s allowed and 4 s spent on the first
// hop, 6 s remain for the rest.
QCoro::Task<std::shared_ptr<Updater::Opened>> Updater::open(QUrl url, std::chrono::milliseconds limit)
{
    QElapsedTimer clock;
    clock.start();
    for (int hop = 0;; ++hop) {
        // Runs for the first address and again for each redirect target, before any request is
        // sent there.
        if (!source_.onPortal(url))
            throw UpdateException(QStringLiteral("Güncelleme adresi indirme portalının dışında"));
        QNetworkRequest request(url);
        request.setRawHeader("User-Agent", userAgent(source_.currentVersion));
        // Compares paths only, because the manifest's request also carries a query.
        if (url.path() == source_.manifestUrl().path())
            request.setRawHeader("Cache-Control", "no-cache");
        auto opened = std::make_shared<Opened>();
        opened->reply = network_->get(request);
        const auto left = std::max(std::chrono::milliseconds(0), limit - std::chrono::milliseconds(clock.elapsed()));
        auto waiting = replyNews(opened->reply, left, false);
        const bool news = co_await std::move(waiting);
        // This test has to come first: after the wait the reply may be gone, and the lines below
        // dereference it.
        if (!opened->reply)
            throw Failure(QStringLiteral("güncelleme durduruldu"));
        if (!news)
            throw Failure(kTimeout);
        const QVariant status = opened->reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Without a status code no HTTP response came at all, so the transport error tells the
        // reason.
        if (!status.isValid())
            throwTransport(opened->reply);
        opened->status = status.toInt();
        if (!isRedirect(opened->status))
            co_return opened;
        const QUrl target = opened->reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        // With a limit of 3, the redirects of hops 0 and 1 are followed and that of hop 2 is
        // refused, so at most three requests go out. A redirect without a target ends here too.
        if (target.isEmpty() || hop + 1 >= limits_.redirects)
            throw UpdateException(QStringLiteral("Güncelleme sunucusu çok fazla yönlendirdi"));
        // Resolving against the current address allows relative targets.
        url = url.resolved(target);
    }
}

QCoro::Task<UpdateInfo> Updater::fetchLatest()
{
    QElapsedTimer clock;
    clock.start();
    QUrl url = source_.manifestUrl();
    QUrlQuery query;
    // The value changes once a minute, which gives the manifest a fresh address for caches:
    // 125,000 ms gives 2, and so does 179,999.
    query.addQueryItem(QStringLiteral("t"), QString::number(QDateTime::currentMSecsSinceEpoch() / 60'000));
    url.setQuery(query);

    auto opening = open(url, limits_.manifest);
    std::shared_ptr<Opened> opened = co_await std::move(opening);
    if (opened->status != 200)
        throw UpdateException(QStringLiteral("Sürüm bilgisi alınamadı (HTTP %1)").arg(opened->status));
    QByteArray body;
    for (;;) {
        // Fetched anew in each round, since a plain pointer kept across the wait could dangle.
        QNetworkReply *reply = opened->reply;
        body += reply->readAll();
        // Checked after each append, so an oversized answer is dropped early and not collected to
        // its end. Exactly 1 MiB still passes.
        if (body.size() > kMaxManifestBytes)
            throw Failure(QStringLiteral("yanıt çok büyük"));
        if (reply->isFinished() && reply->bytesAvailable() == 0)
            break;
        // The clock started before open(), so connecting and reading the body share one limit.
        const auto left = limits_.manifest - std::chrono::milliseconds(clock.elapsed());
        bool news = false;
        if (left.count() > 0) {
            auto waiting = replyNews(reply, left, true);
            news = co_await std::move(waiting);
        }
        if (!opened->reply)
            throw Failure(QStringLiteral("güncelleme durduruldu"));
        if (!news)
            throw Failure(kTimeout);
    }
    // Even after status 200 the transfer can break off, and a finished reply may therefore hold
    // only part of the body.
    if (opened->reply->error() != QNetworkReply::NoError)
        throwTransport(opened->reply);
    co_return verifyManifest(QString::fromUtf8(body));
}

UpdateInfo Updater::verifyManifest(const QString &body) const
{
    return ::verifyManifest(body, source_);
}

QCoro::Task<VerifiedInstaller> Updater::download(UpdateInfo info, Progress progress)
{
    const QDir folder(installer_folder::ensurePrivate(source_.downloadFolder));
    const QString finalPath = folder.filePath(info.installerName());
    // Data arrives under this name and gets the final one only after its size and digest match, so
    // a broken download does not pass for a finished one.
    const QString partialPath = finalPath + QStringLiteral(".indiriliyor");
    const VerifiedInstaller verified{finalPath, info.sha256, info.size};

    // A verified installer from an earlier run is read again whole, on a worker thread.
    if (QFileInfo(finalPath).isFile() && QFileInfo(finalPath).size() == info.size) {
        auto reading = installer_folder::digestOf(finalPath);
        const installer_folder::Digest digest = co_await std::move(reading);
        if (digest.size == info.size && QString::fromLatin1(digest.sha256) == info.sha256) {
            progress(1.0);
            co_return verified;
        }
    }

    // This limit applies until the headers arrive; after that, chunkGap governs the body.
    auto opening = open(QUrl(info.url), limits_.response);
    std::shared_ptr<Opened> opened = co_await std::move(opening);
    if (opened->status != 200)
        throw UpdateException(QStringLiteral("Güncelleme indirilemedi (HTTP %1)").arg(opened->status));

    QFile partial(partialPath);
    if (!partial.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw UpdateException(QStringLiteral("İndirilen dosya yazılamadı"));
    partial.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // The chunks only go to the file here; the digest is taken from the finished file on a
    // worker thread, so no hashing runs on the window's thread.
    qint64 count = 0;
    for (;;) {
        QNetworkReply *reply = opened->reply;
        // Buffered bytes are looked for before the end of the reply, because a finished reply can
        // still hold its last ones.
        if (reply->bytesAvailable() == 0) {
            if (reply->isFinished())
                break;
            // The gap starts over with each wait, so a large file may take long as long as data
            // keeps coming.
            auto waiting = replyNews(reply, limits_.chunkGap, true);
            const bool news = co_await std::move(waiting);
            if (!opened->reply)
                throw Failure(QStringLiteral("güncelleme durduruldu"));
            if (!news)
                throw Failure(kTimeout);
            continue;
        }
        const QByteArray chunk = reply->read(1 << 20);
        count += chunk.size();
        // Tested before the write, so the file does not grow past the signed size.
        if (count > info.size)
            throw UpdateException(QStringLiteral("İndirilen dosya beklenenden büyük"));
        if (partial.write(chunk) != chunk.size())
            throw UpdateException(QStringLiteral("İndirilen dosya yazılamadı"));
        // The size is at least 1 when info comes from fromPayload, so the division is sound. With
        // 4 MiB expected, the first full 1 MiB reports 0.25.
        progress(double(count) / double(info.size));
    }
    if (opened->reply->error() != QNetworkReply::NoError)
        throwTransport(opened->reply);
    // The result is kept because data may still sit in the buffer, and a full disk can show up
    // only here. The file must be closed before it is hashed and renamed, as Windows does not
    // rename a file held open this way.
    const bool flushed = partial.flush();
    partial.close();
    opened.reset();

    // A short or incompletely flushed file is not hashed and goes straight to the removal below.
    if (flushed && count == info.size) {
        auto reading = installer_folder::digestOf(partialPath);
        const installer_folder::Digest digest = co_await std::move(reading);
        if (digest.size == info.size && QString::fromLatin1(digest.sha256) == info.sha256) {
            // QFile::rename does not overwrite, so an older file of that name has to go first.
            QFile::remove(finalPath);
            if (!QFile::rename(partialPath, finalPath))
                throw UpdateException(QStringLiteral("İndirilen dosya yazılamadı"));
            co_return verified;
        }
    }
    // Reached only when the finished file does not match. The exceptions thrown during the
    // transfer leave the partial file behind; a later download of the same version truncates it.
    QFile::remove(partialPath);
    throw UpdateException(QStringLiteral("İndirilen güncelleme doğrulanamadı (boyut ya da özet tutmuyor)"));
}

QCoro::Task<> Updater::installAndExit(VerifiedInstaller file, bool hidden)
{
    // Started only from the private folder, alone in it, and only when its content is still what
    // was verified: read again whole on a worker right before the start.
    const QFileInfo installer(file.path);
    const QString folder = QFileInfo(source_.downloadFolder).absoluteFilePath();
    // absolutePath() is the file's direct parent, so a file in a subfolder is refused as well. The
    // comparison is by text, hence the absolute form on both sides.
    if (installer.absolutePath() != folder)
        throw UpdateException(QStringLiteral("Kurulum dosyası güncelleme klasöründe değil"));
    // The check precedes the clearing, so nothing is deleted in a folder that fails it.
    installer_folder::ensurePrivate(folder);
    if (!installer_folder::keepOnly(folder, installer.fileName()))
        throw UpdateException(QStringLiteral("Güncelleme klasörü temizlenemedi"));
    auto reading = installer_folder::digestOf(file.path);
    const installer_folder::Digest digest = co_await std::move(reading);
    if (digest.size != file.size || QString::fromLatin1(digest.sha256) != file.sha256)
        throw UpdateException(QStringLiteral("Kurulum dosyası doğrulanamadı"));

#ifdef Q_OS_WIN
    const bool started = start_.startDetached(installer.absoluteFilePath(), installerArguments(hidden));
#else
    // Outside Windows the installer is a stand-in shell script of ours.
    const bool started = start_.startDetached(QStringLiteral("/bin/sh"),
                                              QStringList{installer.absoluteFilePath()} + installerArguments(hidden));
#endif
    // Quitting comes only after a successful start; on failure the application keeps running and
    // the caller gets the exception.
    if (!started)
        throw UpdateException(QStringLiteral("Kurulum başlatılamadı"));
    start_.quit();
}
