/*
 * Translates the AI settings between the settings table and AiConfig, and modes between their
 * enum, stored name and label. Loading supplies defaults for absent keys and still understands
 * older names, while saving writes only the current ones. settings() does the cleaning up, so what
 * save stores can differ from the fields, for instance in trailing slashes.
 */
#include "ai/ai_config.h"

#include "model/account.h"
#include "store/app_db.h"

QString aiModeName(AiMode mode)
{
    switch (mode) {
    case AiMode::off:
        return QStringLiteral("off");
    case AiMode::tolvi:
        return QStringLiteral("tolvi");
    case AiMode::direct:
        return QStringLiteral("direct");
    }
    // Reached only by a value outside the enum; it is stored as off, the mode that sends nothing.
    return QStringLiteral("off");
}

QString aiModeLabel(AiMode mode)
{
    switch (mode) {
    case AiMode::off:
        return QStringLiteral("Kapalı (yalnızca kurallar)");
    case AiMode::tolvi:
        return QStringLiteral("Tolvi AI");
    case AiMode::direct:
        return QStringLiteral("Gelişmiş: kendi OpenAI uyumlu uç noktam");
    }
    return {};
}

AiMode aiModeFromName(const QString &name)
{
    // Tested before the loop, since no mode has this name today. The loop compares exactly, so
    // "Tolvi" with a capital reads as off.
    if (name == QLatin1String("panel"))
        return AiMode::tolvi;
    for (AiMode mode : kAiModes)
        if (aiModeName(mode) == name)
            return mode;
    return AiMode::off;
}

AiConfig AiConfig::load(AppDb &db)
{
    AiConfig config;
    // A stored mode wins even when it is off; accounts are consulted only if the key is absent.
    if (const std::optional<QString> mode = db.setting(kModeKey)) {
        config.mode = aiModeFromName(*mode);
    } else {
        bool anyService = false;
        for (const Account &a : db.accounts())
            anyService = anyService || a.kind == AccountKind::api;
        config.mode = anyService ? AiMode::tolvi : AiMode::off;
    }
    std::optional<QString> account = db.setting(kAccountKey);
    if (!account)
        account = db.setting(kOlderAccountKey);
    if (account) {
        bool ok = false;
        // " 12 " gives 12. Text that is not a number leaves accountId empty, and the client then
        // picks the first enabled account.
        const qint64 id = account->trimmed().toLongLong(&ok);
        if (ok)
            config.accountId = id;
    }
    config.directUrl = db.setting(kDirectUrlKey).value_or(QString());
    config.model = db.setting(kModelKey).value_or(QString());
    return config;
}

QList<std::pair<QString, std::optional<QString>>> AiConfig::settings() const
{
    QString url = directUrl.trimmed();
    while (url.endsWith(u'/'))
        url.chop(1);
    QList<std::pair<QString, std::optional<QString>>> values;
    values.append({kModeKey, aiModeName(mode)});
    values.append({kAccountKey, accountId ? std::optional<QString>(QString::number(*accountId)) : std::nullopt});
    values.append({kDirectUrlKey, url});
    values.append({kModelKey, model.trimmed()});
    return values;
}

void AiConfig::save(AppDb &db) const
{
    for (const auto &[key, value] : settings())
        db.setSetting(key, value);
}
