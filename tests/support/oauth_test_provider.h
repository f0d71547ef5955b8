#pragma once
// A provider's sign-in for tests: a token endpoint on loopback whose ID token names the address
// given, and the provider's configuration pointed at it, with a browser that comes straight back.
#include "auth/oauth_config.h"
#include "core/json.h"
#include "state/state_options.h"
#include "support/fake_http_server.h"
#include "support/returning_browser.h"

// The token endpoint answers every request with new tokens of email.
inline void answerTokensAs(FakeHttpServer &tokens, const QString &email)
{
    tokens.setFallback([email](const FakeRequest &) {
        Json body = Json::object();
        body["access_token"] = "yeni-erisim";
        body["refresh_token"] = "yeni-yenileme";
        body["expires_in"] = 3600;
        body["token_type"] = "Bearer";
        body["id_token"] = unsignedIdToken(Json{{"email", email.toStdString()}}).toStdString();
        return FakeResponse::json(json::dumpUtf8(body));
    });
}

// The state's sign-in of type goes to tokens, through browser.
inline void signInThrough(AppStateOptions &options, AuthType type, const FakeHttpServer &tokens, ReturningBrowser &browser)
{
    OAuthProviderConfig config = OAuthProviderConfig::of(type);
    config.tokenEndpoint = tokens.baseUrl().resolved(QUrl(QStringLiteral("/token")));
    config.authorizationEndpoint = QUrl(QStringLiteral("https://giris.example.invalid/authorize"));
    options.mail.oauth.providers = {config};
    options.mail.oauth.openBrowser = browser.function();
}
