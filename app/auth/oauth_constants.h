#pragma once
#include <QLatin1String>
#include <QtGlobal>
#include <chrono>

// Endpoints, limits and time-outs of OAuth sign-in. The endpoints are the providers' published
// addresses; tests hand the service configurations of their own instead (never through the
// environment or a setting).
namespace oauth_constants {

inline constexpr QLatin1String kGoogleAuthorizationEndpoint{"https://accounts.google.com/o/oauth2/v2/auth"};
inline constexpr QLatin1String kGoogleTokenEndpoint{"https://oauth2.googleapis.com/token"};
// The scope that grants IMAP and SMTP access.
inline constexpr QLatin1String kGoogleMailScope{"https://mail.google.com/"};

inline constexpr QLatin1String kMicrosoftAuthorizationEndpoint{
    "https://login.microsoftonline.com/common/oauth2/v2.0/authorize"};
inline constexpr QLatin1String kMicrosoftTokenEndpoint{"https://login.microsoftonline.com/common/oauth2/v2.0/token"};
inline constexpr QLatin1String kMicrosoftImapScope{"https://outlook.office.com/IMAP.AccessAsUser.All"};
inline constexpr QLatin1String kMicrosoftSmtpScope{"https://outlook.office.com/SMTP.Send"};

// How long the browser round trip of a sign-in may take.
inline constexpr std::chrono::milliseconds kSignInTimeout{300'000};
// The whole of one token request, connection to last byte.
inline constexpr std::chrono::milliseconds kTokenRequestTimeout{30'000};
// A connection to the redirect listener that sends no complete request in this time is dropped.
inline constexpr std::chrono::milliseconds kIdleConnectionTimeout{30'000};

// An access token counts as stale this long before it expires.
inline constexpr qint64 kFreshMarginMs = 120'000;

// Limits on what the browser and the token endpoint may send.
inline constexpr qsizetype kMaxRequestHeadBytes = 16 * 1024;
inline constexpr int kMaxOpenConnections = 32;
inline constexpr qint64 kMaxTokenAnswerBytes = 1024 * 1024;
inline constexpr qsizetype kMaxIdTokenBytes = 64 * 1024;

} // namespace oauth_constants

// The time-outs of one OAuthService, the constants above unless a test scales them down.
struct OAuthTimeouts {
    std::chrono::milliseconds signIn = oauth_constants::kSignInTimeout;
    std::chrono::milliseconds tokenRequest = oauth_constants::kTokenRequestTimeout;
    std::chrono::milliseconds idleConnection = oauth_constants::kIdleConnectionTimeout;
};
