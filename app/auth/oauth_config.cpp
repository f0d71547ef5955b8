/*
 * Supplies what a sign-in needs to know beforehand: the provider's fixed data, built afresh on
 * each call, and the user's own client id, read from the settings. A password account is treated
 * differently by the two: of() throws, while forType() returns an unconfigured client.
 */
#include "auth/oauth_config.h"
#include "auth/oauth_constants.h"
#include "store/app_db.h"

#include <stdexcept>

using namespace oauth_constants;

OAuthProviderConfig OAuthProviderConfig::of(AuthType type)
{
    OAuthProviderConfig c;
    c.type = type;
    switch (type) {
    case AuthType::google:
        c.label = QStringLiteral("Google");
        c.authorizationEndpoint = QUrl(kGoogleAuthorizationEndpoint);
        c.tokenEndpoint = QUrl(kGoogleTokenEndpoint);
        c.scopes = {kGoogleMailScope, QStringLiteral("openid"), QStringLiteral("email"), QStringLiteral("profile")};
        c.loopbackHost = QStringLiteral("127.0.0.1");
        // Offline access makes Google issue a refresh token; the forced consent makes it do so
        // again when the user has already agreed once.
        c.extraParameters = {{QStringLiteral("access_type"), QStringLiteral("offline")},
                             {QStringLiteral("prompt"), QStringLiteral("consent")}};
        return c;
    case AuthType::microsoft:
        c.label = QStringLiteral("Microsoft");
        c.authorizationEndpoint = QUrl(kMicrosoftAuthorizationEndpoint);
        c.tokenEndpoint = QUrl(kMicrosoftTokenEndpoint);
        // offline_access is what yields the refresh token here, so it takes no extra parameter.
        c.scopes = {QStringLiteral("offline_access"), QStringLiteral("openid"), QStringLiteral("email"),
                    QStringLiteral("profile"),        kMicrosoftImapScope,      kMicrosoftSmtpScope};
        c.loopbackHost = QStringLiteral("localhost");
        c.extraParameters = {{QStringLiteral("prompt"), QStringLiteral("select_account")}};
        return c;
    case AuthType::password:
        break;
    }
    throw std::invalid_argument("Parola hesabı OAuth kullanmaz");
}

OAuthClient OAuthClient::forType(AppDb &db, AuthType type)
{
    OAuthClient client;
    if (type == AuthType::password)
        return client;
    const QLatin1String key = type == AuthType::google ? oauth_keys::kGoogleClientId : oauth_keys::kMicrosoftClientId;
    // A missing setting and one of blanks alike end as empty text, for which isConfigured() is
    // false.
    client.clientId = db.setting(key).value_or(QString()).trimmed();
    return client;
}
