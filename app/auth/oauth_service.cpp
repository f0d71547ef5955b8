/*
 * Signs accounts in at an OAuth provider and keeps their access tokens usable. signIn sends the
 * browser out with a PKCE challenge, waits for the loopback listener's outcome and trades the code
 * for tokens; it only returns them, and storing them is a separate call to save. accessToken later
 * reads the stored set through refreshedToken, which renews and saves it again once it is stale.
 * These coroutines can outlive the service, so after a suspension they check a guard from alive_
 * before they touch a member again.
 */
#include "auth/oauth_pkce.h"
#include "auth/oauth_redirect_listener.h"
#include "auth/oauth_service.h"
#include "auth/oauth_token_request.h"
#include "core/json.h"
#include "core/timed_wait.h"
#include "platform/secure_store.h"
#include "store/app_db.h"
#include "store/store_writer.h"

#include <QDesktopServices>
#include <QNetworkAccessManager>
#include <exception>
#include <qcoro/qcorosignal.h>

// The outcome of one account's refresh, shared by everyone who asked while it ran (a Task's
// result can be taken only once).
struct OAuthService::PendingToken {
    // Fired last, once token or failure is set, so a waiter that wakes finds the outcome complete.
    OneShot done;
    QString token;
    // Null after a successful refresh; otherwise rethrown to every waiter.
    std::exception_ptr failure;
};

namespace {

// A coroutine of the service resumes after the service may have gone (its window closed).
void ensureAlive(const AliveToken::Guard &guard)
{
    // Belongs between a co_await and the next use of a member: the throw unwinds the coroutine
    // without going through this.
    if (!guard)
        throw Failure(QStringLiteral("İşlem iptal edildi."));
}

// A claim as trimmed text; a blank claim counts as absent.
QString claimText(const Json &claims, const char *key)
{
    return json::text(claims, key).trimmed();
}

} // namespace

OAuthService::OAuthService(AppDb &db, StoreWriter &writer, SecureStore &store, Clock clock,
                           OAuthServiceOptions options)
    : db_(db), writer_(writer), store_(store), clock_(std::move(clock)), openBrowser_(std::move(options.openBrowser)),
      network_(options.network), timeouts_(options.timeouts), providers_(std::move(options.providers))
{
    if (!openBrowser_)
        openBrowser_ = [](QUrl url) { return QDesktopServices::openUrl(url); };
    // ownNetwork_ stays null when the caller supplies a manager, so only a manager made here is
    // destroyed with the service.
    if (!network_) {
        ownNetwork_ = std::make_unique<QNetworkAccessManager>();
        network_ = ownNetwork_.get();
    }
}

OAuthService::~OAuthService() = default;

// The first entry of providers_ with this type wins and hides the built-in configuration; a type
// without an entry falls through to OAuthProviderConfig::of.
OAuthProviderConfig OAuthService::config(AuthType type) const
{
    for (const OAuthProviderConfig &c : providers_) {
        if (c.type == type)
            return c;
    }
    return OAuthProviderConfig::of(type);
}

QCoro::Task<OAuthClient> OAuthService::client(AuthType type)
{
    const auto guard = alive_.guard();
    OAuthClient result = OAuthClient::forType(db_, type);
    if (type != AuthType::google)
        co_return result;
    const QString key = oauth_keys::kGoogleClientSecret;
    const std::optional<QString> stored = co_await store_.read(key);
    ensureAlive(guard);
    // A blank secret counts as missing, so it too leads to the lookup in the settings.
    result.clientSecret = stored.value_or(QString()).trimmed();
    if (result.clientSecret.isEmpty()) {
        // Older releases kept the secret in the settings: it moves to the secure store once,
        // and the settings key goes only after the secure store holds it.
        const QString legacy = db_.setting(key).value_or(QString()).trimmed();
        if (!legacy.isEmpty()) {
            // If this write throws, the erase below is never reached and the next call can try the
            // move again.
            co_await store_.write(key, legacy);
            ensureAlive(guard);
            QCoro::Task<> erase = writer_.runFirst([key](AppDb &db) { db.setSetting(key, std::nullopt); });
            co_await std::move(erase);
            ensureAlive(guard);
            result.clientSecret = legacy;
        }
    }
    co_return result;
}

// Not a coroutine itself: it moves its arguments into the free function's coroutine and hands that
// task on, so nothing here has to check the guard.
QCoro::Task<Json> OAuthService::tokenRequest(OAuthProviderConfig config, OAuthClient client,
                                             QList<std::pair<QString, QString>> form)
{
    return oauth::tokenRequest(network_, std::move(config), std::move(client), std::move(form), timeouts_.tokenRequest);
}

QCoro::Task<OAuthSignIn> OAuthService::signIn(OAuthProviderConfig config, std::optional<QString> loginHint)
{
    const auto guard = alive_.guard();
    const OAuthClient registered = co_await client(config.type);
    ensureAlive(guard);
    if (!registered.isConfigured())
        throw OAuthException(config.label +
                             QStringLiteral(" ile oturum açma için uygulama kaydı (istemci kimliği) "
                                            "tanımlı değil. Ayarlar › Hesap bağlantıları bölümünden girin."));

    // The verifier stays in this frame until the exchange; the browser's URL carries only its S256
    // challenge, so a code seen on the way back cannot be redeemed without it.
    const QString verifier = oauth::randomUrlSafe(32);
    const QString state = oauth::randomUrlSafe(12);
    const QString hint = loginHint.value_or(QString()).trimmed();

    // Owned by this frame, so any throw below also destroys the listener and closes its port.
    auto listener = std::make_unique<OAuthRedirectListener>(state, config.label, timeouts_.idleConnection);
    if (!listener->listen())
        throw OAuthException(QStringLiteral("Oturum açma için yerel bağlantı açılamadı."));
    const QString redirect = QStringLiteral("http://%1:%2/").arg(config.loopbackHost).arg(listener->port());

    // Appended one by one: braced lists inside coroutines trip g++ 12.
    OAuthForm query;
    query.append({QStringLiteral("client_id"), registered.clientId});
    query.append({QStringLiteral("redirect_uri"), redirect});
    query.append({QStringLiteral("response_type"), QStringLiteral("code")});
    query.append({QStringLiteral("scope"), config.scopeText()});
    query.append({QStringLiteral("code_challenge"), oauth::codeChallenge(verifier)});
    query.append({QStringLiteral("code_challenge_method"), QStringLiteral("S256")});
    query.append({QStringLiteral("state"), state});
    if (!hint.isEmpty())
        query.append({QStringLiteral("login_hint"), hint});
    query.append(config.extraParameters);
    QUrl authorization = config.authorizationEndpoint;
    // Encoded by hand: QUrlQuery would leave '+' (as in "ad+etiket@…") to be read as a space.
    authorization.setQuery(QString::fromLatin1(oauth::formEncode(query)), QUrl::StrictMode);

    // Armed before the browser opens, so a user who never comes back still ends the wait: the
    // time-out arrives as an outcome with a failure.
    listener->expireAfter(timeouts_.signIn);
    if (!openBrowser_(authorization))
        throw OAuthException(QStringLiteral("Tarayıcı açılamadı."));
    // The outcome may already be there when openBrowser_ returns. finished() is emitted once, so
    // awaiting it after that would never resume.
    if (!listener->outcome())
        co_await qCoro(listener.get(), &OAuthRedirectListener::finished);
    // The browser round trip is over: nothing listens during the exchange.
    const OAuthRedirectListener::Outcome outcome = *listener->outcome();
    // outcome is a copy, because the one inside the listener dies here.
    listener.reset();
    ensureAlive(guard);
    if (outcome.failure)
        throw OAuthException(*outcome.failure);

    OAuthForm exchange;
    exchange.append({QStringLiteral("grant_type"), QStringLiteral("authorization_code")});
    exchange.append({QStringLiteral("code"), outcome.code});
    // The endpoint hashes the verifier and compares it with the challenge from the browser's URL,
    // which ties this exchange to that request.
    exchange.append({QStringLiteral("code_verifier"), verifier});
    exchange.append({QStringLiteral("redirect_uri"), redirect});
    const Json answer = co_await tokenRequest(config, registered, exchange);
    ensureAlive(guard);
    OAuthSignIn result;
    // A new sign-in has no earlier refresh token to fall back on, so an answer without one leaves
    // the field empty and is refused below: the access token would expire with nothing to renew
    // it.
    result.tokens = OAuthTokens::fromAnswer(answer, QString(), clock_());
    if (result.tokens.refresh.isEmpty())
        throw OAuthException(config.label +
                             QStringLiteral(" yenileme anahtarı vermedi; oturum kalıcı olamaz. Yeniden deneyin."));

    const Json claims = oauth::idTokenClaims(json::text(answer, "id_token"));
    QString email = claimText(claims, "email");
    if (email.isEmpty())
        email = claimText(claims, "preferred_username");
    // Only the provider names the account: the hint is what the user typed, never proof of it.
    result.email = email.trimmed().toLower();
    // Also catches an ID token that could not be read: its claims are empty, so the address is
    // too. A preferred_username that is not an address ends here as well.
    if (!result.email.contains(QLatin1Char('@')))
        throw OAuthException(config.label + QStringLiteral(" hesabın e-posta adresini bildirmedi."));
    result.name = json::text(claims, "name").trimmed();
    co_return result;
}

// The whole set goes under the account's one key as JSON text, the form refreshedToken parses
// back.
QCoro::Task<> OAuthService::save(Account account, OAuthTokens tokens)
{
    co_await store_.write(account.oauthKey(), json::dump(tokens.toJson()));
}

// With the entry gone, the next refreshedToken throws the exception that asks for the account to
// be connected again.
QCoro::Task<> OAuthService::forget(Account account)
{
    co_await store_.remove(account.oauthKey());
}

// The first caller for a key starts the work and later ones find its PendingToken. If three
// callers ask while a refresh runs, one request goes out and all three get the same token or the
// same exception.
QCoro::Task<QString> OAuthService::accessToken(Account account)
{
    const QString key = account.oauthKey();
    std::shared_ptr<PendingToken> pending = refreshes_.value(key);
    if (!pending) {
        pending = std::make_shared<PendingToken>();
        // Inserted before the coroutine starts, because a QCoro task runs at once up to its first
        // suspension. Were it to finish right there, a later insert would leave a finished entry
        // behind.
        refreshes_.insert(key, pending);
        // Runs on its own, so the outcome is there for every waiter, whoever asked first.
        [](OAuthService *self, AliveToken::Guard guard, Account account, QString key,
           std::shared_ptr<PendingToken> p) -> QCoro::Task<> {
            // All this body uses came in as parameters, which are copied into the coroutine's
            // frame; captures would die with the lambda object at the end of the statement.
            try {
                p->token = co_await self->refreshedToken(std::move(account));
            } catch (...) {
                // The task is not awaited, so an exception leaving it would reach no waiter.
                p->failure = std::current_exception();
            }
            // The guard is tested first because self dangles once the service is gone. The entry
            // goes before done fires, so a caller woken by the result that asks again starts
            // afresh instead of joining a finished refresh.
            if (guard && self->refreshes_.value(key) == p)
                self->refreshes_.remove(key);
            p->done.fire(true);
        }(this, alive_.guard(), account, key, pending);
    }
    // No member is used after this wait, only the PendingToken this frame shares, so a waiter can
    // finish even when the service is gone.
    co_await waitForShot(&pending->done, std::chrono::milliseconds(-1));
    if (pending->failure)
        std::rethrow_exception(pending->failure);
    // A copy: QCoro's return_value moves from any non-const lvalue, which would empty the
    // token for the waiters after this one.
    co_return QString(pending->token);
}

QCoro::Task<QString> OAuthService::refreshedToken(Account account)
{
    const auto guard = alive_.guard();
    const std::optional<QString> raw = co_await store_.read(account.oauthKey());
    ensureAlive(guard);
    // The true marks the account for a new sign-in, as invalid_grant does; an entry that is there
    // but cannot be parsed throws a plain Failure below, without that mark.
    if (!raw || raw->isEmpty())
        throw OAuthException(account.email + QStringLiteral(" için oturum bilgisi yok. Hesabı yeniden bağlayın."),
                             true);
    const std::optional<Json> stored = json::parse(*raw);
    if (!stored)
        throw Failure(QStringLiteral("Kayıtlı oturum bilgisi okunamadı."));
    const OAuthTokens tokens = OAuthTokens::fromJson(*stored);
    if (tokens.isFresh(clock_()))
        co_return tokens.access;

    const OAuthProviderConfig provider = config(account.auth);
    const OAuthClient registered = co_await client(account.auth);
    ensureAlive(guard);
    if (!registered.isConfigured())
        throw OAuthException(
            provider.label +
            QStringLiteral(" uygulama kaydı (istemci kimliği) tanımlı değil. Ayarlar › Hesap bağlantıları."));
    OAuthForm form;
    form.append({QStringLiteral("grant_type"), QStringLiteral("refresh_token")});
    form.append({QStringLiteral("refresh_token"), tokens.refresh});
    if (provider.type == AuthType::microsoft)
        form.append({QStringLiteral("scope"), provider.scopeText()});
    const Json answer = co_await tokenRequest(provider, registered, form);
    ensureAlive(guard);
    const OAuthTokens renewed = OAuthTokens::fromAnswer(answer, tokens.refresh, clock_());
    // Saved before the token is handed out, since the answer may have replaced the refresh token.
    // If saving throws, the waiters get that exception and not the token.
    co_await save(account, renewed);
    co_return renewed.access;
}
