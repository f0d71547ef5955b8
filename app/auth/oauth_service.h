#pragma once
#include "auth/oauth_config.h"
#include "auth/oauth_constants.h"
#include "auth/oauth_exception.h"
#include "auth/oauth_tokens.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/export.h"
#include "model/account.h"

#include <QHash>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class AppDb;
class QNetworkAccessManager;
class SecureStore;
class StoreWriter;

// What an OAuthService may be given instead of its defaults.
struct OAuthServiceOptions {
    // Opens a URL in the system's browser; whether it could. Default: QDesktopServices::openUrl.
    std::function<bool(QUrl)> openBrowser;
    // Not owned; the service makes its own when none is given.
    QNetworkAccessManager *network = nullptr;
    OAuthTimeouts timeouts;
    // Provider configurations used in place of the built-in ones for their type (tests point
    // them at local endpoints).
    QList<OAuthProviderConfig> providers;
};

// OAuth 2.0 for the IMAP/SMTP accounts at Google and Microsoft: sign-in in the system browser
// with a loopback redirect and PKCE (S256), the tokens in the secure store, and access tokens
// refreshed once per account however many callers ask at the same time.
class TOLVI_EXPORT OAuthService {
public:
    // db is the window's connection, which only reads; the one write, the removal of a secret
    // that older releases kept in the settings, goes to writer's window lane.
    OAuthService(AppDb &db, StoreWriter &writer, SecureStore &store, Clock clock = systemClock(),
                 OAuthServiceOptions options = {});
    ~OAuthService();
    OAuthService(const OAuthService &) = delete;
    OAuthService &operator=(const OAuthService &) = delete;

    // The configuration this service uses for a provider; std::invalid_argument for password.
    OAuthProviderConfig config(AuthType type) const;

    // Signs in at the provider; loginHint (an address) preselects the account there.
    QCoro::Task<OAuthSignIn> signIn(OAuthProviderConfig config, std::optional<QString> loginHint = std::nullopt);
    QCoro::Task<> save(Account account, OAuthTokens tokens);
    QCoro::Task<> forget(Account account);
    // A valid access token: the stored one while fresh, else a refreshed one (then stored).
    // Callers asking for one account while its refresh runs share that refresh's outcome.
    QCoro::Task<QString> accessToken(Account account);

private:
    struct PendingToken;

    QCoro::Task<QString> refreshedToken(Account account);
    // The registered client; for Google completed with its secret from the secure store.
    QCoro::Task<OAuthClient> client(AuthType type);
    QCoro::Task<Json> tokenRequest(OAuthProviderConfig config, OAuthClient client,
                                   QList<std::pair<QString, QString>> form);

    AppDb &db_;
    StoreWriter &writer_;
    SecureStore &store_;
    Clock clock_;
    std::function<bool(QUrl)> openBrowser_;
    std::unique_ptr<QNetworkAccessManager> ownNetwork_;
    QNetworkAccessManager *network_;
    OAuthTimeouts timeouts_;
    QList<OAuthProviderConfig> providers_;
    QHash<QString, std::shared_ptr<PendingToken>> refreshes_; // by the account's secure-store key
    AliveToken alive_;
};
