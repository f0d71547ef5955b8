/*
 * Builds a token endpoint's JSON answer, in which the address and name travel as claims inside the
 * ID token and not beside the access and refresh tokens.
 */
#include "oauth_test_provider.h"

#include "core/json.h"

FakeResponse tokenAnswer(const QString &accessToken, const QString &refreshToken, const QString &email,
                         const QString &name)
{
    // With no name given the claim is left out altogether, not sent empty.
    Json claims{{"email", email.toStdString()}};
    if (!name.isEmpty())
        claims["name"] = name.toStdString();
    Json body = Json::object();
    body["access_token"] = accessToken.toStdString();
    body["refresh_token"] = refreshToken.toStdString();
    body["expires_in"] = 3600;
    body["token_type"] = "Bearer";
    body["id_token"] = unsignedIdToken(claims).toStdString();
    return FakeResponse::json(json::dumpUtf8(body));
}
