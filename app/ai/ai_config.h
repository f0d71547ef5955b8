#pragma once
#include "core/export.h"

#include <QList>
#include <QString>
#include <array>
#include <optional>
#include <utility>

class AppDb;

// Where completions go: nowhere, our AI service, or an OpenAI-compatible endpoint of the user's.
enum class AiMode { off, tolvi, direct };

inline constexpr std::array<AiMode, 3> kAiModes{AiMode::off, AiMode::tolvi, AiMode::direct};

TOLVI_EXPORT QString aiModeName(AiMode mode);
// The option text of the AI settings.
TOLVI_EXPORT QString aiModeLabel(AiMode mode);
// The older name "panel" reads as tolvi; any name that is not a mode reads as off.
TOLVI_EXPORT AiMode aiModeFromName(const QString &name);

// The AI settings: four keys of the settings table, read afresh on every use. The key of the
// direct endpoint is not here: it lives only in the secure store under kDirectKeySecret.
struct TOLVI_EXPORT AiConfig {
    static inline const QString kModeKey = QStringLiteral("ai.mode");
    static inline const QString kAccountKey = QStringLiteral("ai.account");
    static inline const QString kOlderAccountKey = QStringLiteral("ai.panel_account"); // read only
    static inline const QString kDirectUrlKey = QStringLiteral("ai.direct_url");
    static inline const QString kModelKey = QStringLiteral("ai.model");
    static inline const QString kDirectKeySecret = QStringLiteral("ai:direct_key");

    AiMode mode = AiMode::off;
    std::optional<qint64> accountId;
    QString directUrl = QStringLiteral("");
    QString model = QStringLiteral("");

    // Without "ai.mode": tolvi when any account of our service exists (enabled or not), else off.
    static AiConfig load(AppDb &db);
    // The keys save writes and their values: mode, account (none: the key is deleted), the
    // address trimmed without trailing "/" and the model trimmed; the older account key is not
    // among them.
    QList<std::pair<QString, std::optional<QString>>> settings() const;
    // Writes settings() on db.
    void save(AppDb &db) const;
};
