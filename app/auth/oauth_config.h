#pragma once
#include "core/export.h"
#include "model/enums.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <utility>

class AppDb;

// The fixed data of one OAuth provider: where to sign in, where to get tokens, what to ask for.
struct TOLVI_EXPORT OAuthProviderConfig {
    AuthType type = AuthType::google;
    QString label; // the provider's name in messages
    QUrl authorizationEndpoint;
    QUrl tokenEndpoint;
    QStringList scopes;                                 // in the order they are sent
    QString loopbackHost;                               // host of the redirect address
    QList<std::pair<QString, QString>> extraParameters; // appended to the authorization address

    // The built-in configuration of google or microsoft; std::invalid_argument for password.
    static OAuthProviderConfig of(AuthType type);

    QString scopeText() const { return scopes.join(QLatin1Char(' ')); }
};

// The client the user registered at a provider (the program ships none).
struct TOLVI_EXPORT OAuthClient {
    QString clientId = QStringLiteral("");
    QString clientSecret = QStringLiteral(""); // always '' for Microsoft

    bool isConfigured() const { return !clientId.trimmed().isEmpty(); }

    // The client id from the settings, trimmed; the secret is left empty (it lives in the
    // secure store and is added before a token request). Reads only the settings table.
    static OAuthClient forType(AppDb &db, AuthType type);
};

namespace oauth_keys {
inline constexpr QLatin1String kGoogleClientId{"oauth.google.client_id"};
inline constexpr QLatin1String kMicrosoftClientId{"oauth.microsoft.client_id"};
// Key of the Google client secret in the secure store (and, in older data, in the settings).
inline constexpr QLatin1String kGoogleClientSecret{"oauth.google.client_secret"};
} // namespace oauth_keys
