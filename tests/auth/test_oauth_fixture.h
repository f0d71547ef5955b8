#pragma once
// What the OAuth tests share: a store in a temporary data folder, a memory secure store, a held
// clock, a fake HTTPS token endpoint and a service pointed at it.
#include "auth/oauth_service.h"
#include "core/json.h"
#include "store/app_db.h"
#include "store/store_writer.h"
#include "support/fake_http_server.h"
#include "support/memory_secure_store.h"
#include "support/statements_on.h"
#include "support/temp_data_dir.h"
#include "support/test_tls.h"
#include "support/wait.h"

#include <QTcpSocket>
#include <memory>
#include <optional>

namespace oauthtest {

inline constexpr qint64 kStart = 1'700'000'000'000;

// An unsigned ID token carrying the claims.
inline QString idToken(const Json &claims)
{
    constexpr auto mode = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
    return QString::fromLatin1(QByteArray(R"({"alg":"none"})").toBase64(mode) + '.' +
                               json::dumpUtf8(claims).toBase64(mode) + ".c2ln");
}

// The failure a task ends with; nothing when it succeeds.
template <typename T>
std::optional<OAuthException> oauthFailure(QCoro::Task<T> task)
{
    try {
        wait(std::move(task));
    } catch (const OAuthException &e) {
        return e;
    }
    return std::nullopt;
}

// Whether anything accepts connections on the loopback address and port.
inline bool accepts(const QHostAddress &address, quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(address, port);
    return socket.waitForConnected(2000);
}

struct Fixture {
    TempDataDir dir;
    qint64 now = kStart;
    std::unique_ptr<AppDb> db;
    std::unique_ptr<StoreWriter> writer;
    MemorySecureStore ownStore;
    SecureStore *store = &ownStore;
    FakeHttpServer tokenServer;
    std::function<bool(QUrl)> browser = [](QUrl) { return false; };
    int browserCalls = 0;
    OAuthTimeouts timeouts;
    std::unique_ptr<OAuthService> service;

    Fixture()
    {
        testtls::trustTestCa();
        db = AppDb::openAt(dir.file(QStringLiteral("tolvi_mail.db")), [this] { return now; });
        writer = std::make_unique<StoreWriter>(db->path(), [this] { return now; });
        db->setSetting(QStringLiteral("oauth.google.client_id"), QStringLiteral(" google-kimlik "));
        db->setSetting(QStringLiteral("oauth.microsoft.client_id"), QStringLiteral("ms-kimlik"));
    }

    // The built-in configuration with its token endpoint on the fake server ("/google/token",
    // "/microsoft/token"); the authorization endpoint is never fetched (the browser is scripted).
    OAuthProviderConfig config(AuthType type) const
    {
        OAuthProviderConfig c = OAuthProviderConfig::of(type);
        const QString name = type == AuthType::google ? QStringLiteral("google") : QStringLiteral("microsoft");
        c.tokenEndpoint = tokenServer.baseUrl().resolved(QUrl(QStringLiteral("/%1/token").arg(name)));
        c.authorizationEndpoint = QUrl(QStringLiteral("https://giris.example.invalid/%1/authorize").arg(name));
        return c;
    }

    OAuthService &oauth()
    {
        if (!service) {
            OAuthServiceOptions options;
            options.openBrowser = [this](QUrl url) {
                ++browserCalls;
                return browser(url);
            };
            options.timeouts = timeouts;
            options.providers = {config(AuthType::google), config(AuthType::microsoft)};
            service = std::make_unique<OAuthService>(
                *db, *writer, *store, [this] { return now; }, options);
        }
        return *service;
    }

    static Account account(AuthType auth, const QString &email = QStringLiteral("Ad.Soyad@Example.com"))
    {
        Account a;
        a.auth = auth;
        a.email = email;
        return a;
    }

    // Tokens stored for the account, expiring at now + expiresInMs.
    void storeTokens(const Account &account, qint64 expiresInMs, const QString &access = QStringLiteral("eski-erişim"),
                     const QString &refresh = QStringLiteral("eski-yenileme"))
    {
        wait(oauth().save(account, OAuthTokens{access, refresh, now + expiresInMs}));
    }

    std::optional<Json> storedTokens(const Account &account)
    {
        const std::optional<QString> raw = wait(store->read(account.oauthKey()));
        if (!raw)
            return std::nullopt;
        return json::parse(*raw);
    }

    QList<FakeRequest> tokenRequests() const { return tokenServer.requests(); }
};

} // namespace oauthtest
