/*
 * Converts the manifest's payload into an UpdateInfo and answers questions about it, such as
 * whether it must be installed and what its file is called. Required fields throw when they are
 * bad, while optional ones fall back to a default. The later steps of the updater build on the
 * checked size and digest.
 */
#include "update/update_info.h"

#include "core/json.h"
#include "core/version.h"
#include "update/update_exception.h"
#include "update/update_source.h"

#include <QRegularExpression>
#include <cmath>

namespace {

// Missing and null both give an empty string. Other non-text values give their JSON text, so the
// number 5 becomes "5".
QString textField(const Json &payload, const char *key)
{
    const auto it = payload.find(key);
    if (it == payload.end() || it->is_null())
        return {};
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

} // namespace

UpdateInfo UpdateInfo::fromPayload(const Json &payload, const UpdateSource &source)
{
    if (!payload.is_object() || textField(payload, "app") != QLatin1String("tolvi-mail-windows"))
        throw UpdateException(QStringLiteral("Sürüm bilgisi bu uygulamaya ait değil"));

    UpdateInfo info;
    info.url = textField(payload, "url");
    if (!source.acceptsDownload(info.url))
        throw UpdateException(QStringLiteral("Sürüm bilgisindeki indirme adresi kabul edilmedi"));

    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    // Lower-casing lets an upper-case digest pass and matches the output of toHex(), with which it
    // is compared as text later.
    info.sha256 = textField(payload, "sha256").toLower();
    if (!hex.match(info.sha256).hasMatch())
        throw UpdateException(QStringLiteral("Sürüm bilgisinde özet yok"));

    const auto size = payload.find("size");
    double number = 0;
    if (size != payload.end() && size->is_number())
        number = std::trunc(size->get<double>());
    // A missing or non-numeric size stays 0 and fails here, as does 0.9, truncated to 0; 1024.7
    // becomes 1024. Written as a negation, the test refuses NaN too, and it keeps the conversion
    // below in range.
    if (!(number >= 1 && number <= double(kMaxInstallerSize)))
        throw UpdateException(QStringLiteral("Sürüm bilgisinde boyut geçersiz"));
    info.size = qint64(number);

    const auto version = payload.find("version");
    info.version = version == payload.end() ? QStringLiteral("null") : textField(payload, "version");
    if (version != payload.end() && version->is_null())
        info.version = QStringLiteral("null");
    const auto mandatory = payload.find("mandatory");
    // Only a literal false makes the update optional; a missing field, null, 0 or the text "false"
    // leaves it mandatory.
    info.mandatory = !(mandatory != payload.end() && mandatory->is_boolean() && !mandatory->get<bool>());
    const QString minVersion = textField(payload, "min_version");
    info.minVersion = minVersion.isEmpty() ? QStringLiteral("0.0.0") : minVersion;
    info.notes = textField(payload, "notes");
    return info;
}

bool UpdateInfo::isNewerThan(const QString &current) const
{
    return compareVersions(version, current) > 0;
}

bool UpdateInfo::requiredFor(const QString &current) const
{
    // With version 2.0, minVersion 1.5 and mandatory false, a current 1.4 is required to update
    // and 1.6 is not.
    return isNewerThan(current) && (mandatory || compareVersions(current, minVersion) < 0);
}

QString UpdateInfo::label() const
{
    return displayVersion(version);
}

QString UpdateInfo::installerName() const
{
    // Path separators are replaced as well, so the result stays a single file name: "2.0-b/1"
    // becomes "2.0.b.1".
    QString safe = version;
    for (QChar &c : safe) {
        const char16_t u = c.unicode();
        const bool keep = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '.';
        if (!keep)
            c = QLatin1Char('.');
    }
    return QStringLiteral("TolviMail-Setup-x64-") + safe + QStringLiteral(".exe");
}
