/*
 * Holds the update settings and decides which addresses belong to the portal. Updater asks
 * onPortal before each request, redirects included, while UpdateInfo::fromPayload asks
 * acceptsDownload once for the installer's address.
 */
#include "update/update_source.h"

#include "build_config.h"
#include "core/version.h"

#include <QDir>
#include <QRegularExpression>

namespace {

const QString kDownloadPrefix = QStringLiteral("/indir/tolvi-mail/");

int portOf(const QUrl &url)
{
    return url.port(url.scheme() == QLatin1String("https") ? 443 : -1);
}

} // namespace

UpdateSource UpdateSource::fromBuild()
{
    UpdateSource source;
    source.portal = QUrl(QStringLiteral("https://") + QStringLiteral(TOLVI_UPDATE_HOST));
    // Keys are separated by semicolons, and empty parts are dropped. With no key at all,
    // Updater::enabled() returns false.
    for (const QString &key : QStringLiteral(TOLVI_UPDATE_KEYS).split(QLatin1Char(';'), Qt::SkipEmptyParts))
        source.trustedKeys.append(key.trimmed());
    source.currentVersion = appVersion();
    source.downloadFolder = defaultDownloadFolder();
    return source;
}

QString UpdateSource::defaultDownloadFolder()
{
    return QDir(QDir::tempPath()).filePath(QStringLiteral("tolvi-mail-guncelleme"));
}

QUrl UpdateSource::manifestUrl() const
{
    QUrl url = portal;
    url.setPath(QStringLiteral("/indir/tolvi-mail/surum.json"));
    return url;
}

bool UpdateSource::onPortal(const QUrl &url) const
{
    return url.isValid() && url.scheme() == QLatin1String("https") && portal.scheme() == QLatin1String("https") &&
           url.host(QUrl::FullyEncoded) == portal.host(QUrl::FullyEncoded) && portOf(url) == portOf(portal);
}

bool UpdateSource::acceptsDownload(const QString &text) const
{
    // The text itself first: what a URL parser would fold away (encoded separators, "..",
    // backslashes, which some parsers read as slashes) is refused before it is parsed.
    static const QRegularExpression encoded(QStringLiteral("%(2e|2f|5c)"), QRegularExpression::CaseInsensitiveOption);
    if (text.contains(QLatin1String("..")) || text.contains(QLatin1Char('\\')) || text.contains(encoded))
        return false;
    const QString origin = portal.toString(QUrl::FullyEncoded | QUrl::RemovePath | QUrl::StripTrailingSlash);
    if (!text.startsWith(origin + kDownloadPrefix))
        return false;
    const QUrl url(text, QUrl::StrictMode);
    // The parsed URL is checked again, because the comparison above saw only text.
    return onPortal(url) && url.userInfo().isEmpty() && !url.hasQuery() && !url.hasFragment() &&
           url.path().startsWith(kDownloadPrefix);
}
