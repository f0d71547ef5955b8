#pragma once
#include "core/export.h"
#include "core/json_fwd.h"

#include <QString>

// The tokens of one signed-in account, kept in the secure store as
// {"access": …, "refresh": …, "expires": <ms since the epoch>}.
struct TOLVI_EXPORT OAuthTokens {
    QString access = QStringLiteral("");
    QString refresh = QStringLiteral("");
    qint64 expires = 0; // ms since the epoch

    // True while now is more than the margin (120 s) before expiry.
    bool isFresh(qint64 now) const;

    Json toJson() const;
    // Lenient: a missing text reads as '', a missing or non-numeric expiry as 0 (never fresh).
    static OAuthTokens fromJson(const Json &json);

    // The tokens of a token endpoint's answer received at now. Without "refresh_token" the
    // previous refresh token is kept; without "expires_in" the token lives an hour.
    // OAuthException when the answer holds no access token.
    static OAuthTokens fromAnswer(const Json &answer, const QString &previousRefresh, qint64 now);
};

// The outcome of a completed sign-in.
struct TOLVI_EXPORT OAuthSignIn {
    OAuthTokens tokens;
    QString email = QStringLiteral(""); // trimmed, lower-cased
    QString name = QStringLiteral("");  // '' when unknown
};

namespace oauth {
// The claims of an ID token, read without checking its signature: they serve only to learn who
// just signed in. Anything unreadable gives an empty object.
TOLVI_EXPORT Json idTokenClaims(const QString &idToken);
} // namespace oauth
