#pragma once
// A provider's sign-in for tests: a token endpoint on loopback whose ID token names the address
// given, and the provider's configuration pointed at it, with a browser that comes straight back.
#include "auth/oauth_config.h"
#include "state/state_options.h"
#include "support/fake_http_server.h"
#include "support/returning_browser.h"

// A token endpoint's answer: new tokens and an unsigned ID token naming email (and name, when
// given).
FakeResponse tokenAnswer(const QString &accessToken, const QString &refreshToken, const QString &email,
                         const QString &name = {});

// The token endpoint answers every request with new tokens of email.
inline void answerTokensAs(FakeHttpServer &tokens, const QString &email)
{
    tokens.setFallback([email](const FakeRequest &) {
        return tokenAnswer(QStringLiteral("yeni-erisim"), QStringLiteral("yeni-yenileme"), email);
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
