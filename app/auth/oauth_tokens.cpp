/*
 * Moves tokens between a token endpoint's answer, the stored JSON and the struct in use, and reads
 * an ID token's claims. An answer's lifetime becomes an absolute expiry, which isFresh later
 * compares with the clock. An answer without an access token throws, while unreadable stored JSON
 * or claims give empty values that the caller has to check.
 */
#include "auth/oauth_constants.h"
#include "auth/oauth_exception.h"
#include "auth/oauth_tokens.h"
#include "core/json.h"

#include <QByteArray>
#include <QStringList>
#include <algorithm>
#include <limits>

namespace {

// A number, or a text holding one (some endpoints send "3600"); nothing otherwise.
std::optional<qint64> wholeNumber(const Json &object, const char *key)
{
    auto it = object.find(key);
    if (it == object.end())
        return std::nullopt;
    if (it->is_string()) {
        bool ok = false;
        const double d = json::toText(*it).trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
        // Wrapped in Json again so that a text follows the same conversion rules as a real number.
        return json::toInt64(Json(d));
    }
    return json::toInt64(*it);
}

} // namespace

// With the margin of 120000 ms, a token expiring at 1000000 is fresh at 879999 and stale from
// 880000 on.
bool OAuthTokens::isFresh(qint64 now) const
{
    // Compared without subtracting from expires, which may be near the bottom of the range.
    return now < expires && expires - now > oauth_constants::kFreshMarginMs;
}

Json OAuthTokens::toJson() const
{
    Json j = Json::object();
    j["access"] = access.toStdString();
    j["refresh"] = refresh.toStdString();
    j["expires"] = expires;
    return j;
}

OAuthTokens OAuthTokens::fromJson(const Json &json)
{
    OAuthTokens t;
    if (!json.is_object())
        return t;
    t.access = json::text(json, "access");
    t.refresh = json::text(json, "refresh");
    if (auto it = json.find("expires"); it != json.end())
        t.expires = json::toInt64(*it).value_or(0);
    return t;
}

OAuthTokens OAuthTokens::fromAnswer(const Json &answer, const QString &previousRefresh, qint64 now)
{
    OAuthTokens t;
    t.access = json::text(answer, "access_token");
    if (t.access.isEmpty())
        throw OAuthException(QStringLiteral("Erişim anahtarı alınamadı."));
    t.refresh = json::text(answer, "refresh_token");
    if (t.refresh.isEmpty())
        t.refresh = previousRefresh;
    // Clamped so that a hostile value neither overflows nor dates the token before now.
    const qint64 seconds =
        std::clamp<qint64>(wholeNumber(answer, "expires_in").value_or(3600), 0, std::numeric_limits<qint32>::max());
    // With now 1000000 and "3600" this gives 4600000. A negative lifetime was clamped to 0, so
    // such a token is never fresh.
    t.expires = now + seconds * 1000;
    return t;
}

namespace oauth {

Json idTokenClaims(const QString &idToken)
{
    if (idToken.size() > oauth_constants::kMaxIdTokenBytes)
        return Json::object();
    const QStringList pieces = idToken.split(QLatin1Char('.'));
    if (pieces.size() < 2)
        return Json::object();
    QByteArray payload = pieces[1].toLatin1();
    // JWTs drop the base64 padding, which is restored here: 10 characters get two '='.
    while (payload.size() % 4 != 0)
        payload += '=';
    // Without the abort flag Qt skips invalid characters and would decode a damaged payload to
    // other bytes.
    const auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::Base64UrlEncoding |
                                                                     QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return Json::object();
    const std::optional<Json> claims = json::parse(*decoded);
    if (!claims || !claims->is_object())
        return Json::object();
    return *claims;
}

} // namespace oauth
