// Access tokens of signed-in accounts: the stored token while fresh, one shared refresh when
// stale, what a refusal leaves behind, the Google client secret's move to the secure store, and
// how the fake token endpoint reads what it is sent.
#include "test_oauth_fixture.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <qcoro/qcoronetworkreply.h>
#include <vector>

using namespace oauthtest;

namespace {

FakeResponse tokenAnswer(const QByteArray &access, const QByteArray &refreshPart, int delayMs = 0)
{
    FakeResponse r = FakeResponse::json("{\"access_token\":\"" + access + "\"" + refreshPart +
                                        ",\"expires_in\":3599,\"token_type\":\"Bearer\"}");
    r.delayMs = delayMs;
    return r;
}

QCoro::Task<> finished(QNetworkReply *reply)
{
    co_await reply;
}

// A secure store whose writes fail, as a locked keychain does.
class ReadOnlyStore : public MemorySecureStore {
public:
    QCoro::Task<> write(QString key, QString value) override
    {
        throw SecureStoreException::writeFailed(QStringLiteral("kilitli"));
        co_return;
    }
};

} // namespace

class TestOAuthAccessToken : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The 120-second margin: inside it (or past expiry) the token is refreshed, outside it the
    // stored token is used without any request.
    void refreshesOnlyWithinTheMargin_data()
    {
        QTest::addColumn<qint64>("expiresInMs");
        QTest::addColumn<bool>("refreshes");
        QTest::newRow("121 s ahead") << qint64(121'000) << false;
        QTest::newRow("120.001 s ahead") << qint64(120'001) << false;
        QTest::newRow("exactly 120 s ahead") << qint64(120'000) << true;
        QTest::newRow("119 s ahead") << qint64(119'000) << true;
        QTest::newRow("expired") << qint64(-3'600'000) << true;
    }

    void refreshesOnlyWithinTheMargin()
    {
        QFETCH(qint64, expiresInMs);
        QFETCH(bool, refreshes);
        Fixture f;
        f.tokenServer.route("POST", QStringLiteral("/google/token"),
                            [](const FakeRequest &) { return tokenAnswer("yeni-erişim", ""); });
        const Account account = Fixture::account(AuthType::google);
        f.storeTokens(account, expiresInMs);

        const QString token = wait(f.oauth().accessToken(account));
        QCOMPARE(token, refreshes ? QStringLiteral("yeni-erişim") : QStringLiteral("eski-erişim"));
        QCOMPARE(f.tokenRequests().size(), refreshes ? 1 : 0);
    }

    // What a refresh sends and stores, per provider: the form fields in order (the secret only
    // for Google, the scopes only for Microsoft), a new refresh token replacing the old one or
    // the old one kept when the answer has none, and the expiry from expires_in.
    void refreshSendsTheFormAndStoresTheAnswer_data()
    {
        QTest::addColumn<int>("auth");
        QTest::addColumn<QByteArray>("refreshPart");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<bool>("keepsOld");
        QTest::newRow("google, refresh token kept")
            << int(AuthType::google) << QByteArray()
            << QStringList{"client_id", "client_secret", "grant_type", "refresh_token"} << true;
        QTest::newRow("google, refresh token replaced")
            << int(AuthType::google) << QByteArray(",\"refresh_token\":\"yeni-yenileme\"")
            << QStringList{"client_id", "client_secret", "grant_type", "refresh_token"} << false;
        QTest::newRow("microsoft, empty refresh token kept")
            << int(AuthType::microsoft) << QByteArray(",\"refresh_token\":\"\"")
            << QStringList{"client_id", "grant_type", "refresh_token", "scope"} << true;
    }

    void refreshSendsTheFormAndStoresTheAnswer()
    {
        QFETCH(int, auth);
        QFETCH(QByteArray, refreshPart);
        QFETCH(QStringList, fields);
        QFETCH(bool, keepsOld);
        // The stored refresh token is sent as it is, whatever it contains.
        const QString oldRefresh = QStringLiteral("eski+yenileme &=?");
        const QString storedRefresh = keepsOld ? oldRefresh : QStringLiteral("yeni-yenileme");
        Fixture f;
        wait(f.store->write(QStringLiteral("oauth.google.client_secret"), QStringLiteral(" gizli+değer ")));
        const AuthType type = AuthType(auth);
        const QString path =
            type == AuthType::google ? QStringLiteral("/google/token") : QStringLiteral("/microsoft/token");
        f.tokenServer.route("POST", path, [&](const FakeRequest &) { return tokenAnswer("yeni-erişim", refreshPart); });
        const Account account = Fixture::account(type);
        f.storeTokens(account, -1, QStringLiteral("eski-erişim"), oldRefresh);

        QCOMPARE(wait(f.oauth().accessToken(account)), QStringLiteral("yeni-erişim"));

        QCOMPARE(f.tokenRequests().size(), 1);
        const FakeRequest request = f.tokenRequests().first();
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(request.headers.value("accept"), QByteArray("application/json"));
        QStringList sent;
        for (const auto &[name, value] : request.form().queryItems(QUrl::FullyDecoded))
            sent.append(name);
        QCOMPARE(sent, fields);
        QCOMPARE(request.formValue(QStringLiteral("grant_type")), QStringLiteral("refresh_token"));
        QCOMPARE(request.formValue(QStringLiteral("refresh_token")), oldRefresh);
        if (type == AuthType::google) {
            QCOMPARE(request.formValue(QStringLiteral("client_id")), QStringLiteral("google-kimlik"));
            QCOMPARE(request.formValue(QStringLiteral("client_secret")), QStringLiteral("gizli+değer"));
        } else {
            QCOMPARE(request.formValue(QStringLiteral("client_id")), QStringLiteral("ms-kimlik"));
            QCOMPARE(request.formValue(QStringLiteral("scope")), OAuthProviderConfig::of(type).scopeText());
        }

        const Json stored = *f.storedTokens(account);
        QCOMPARE(QString::fromStdString(stored.dump()), QString::fromStdString(Json{
                                                            {"access", "yeni-erişim"},
                                                            {"refresh", storedRefresh.toStdString()},
                                                            {"expires",
                                                             kStart + 3'599'000}}.dump()));
        // The renewed token is fresh: no further request.
        QCOMPARE(wait(f.oauth().accessToken(account)), QStringLiteral("yeni-erişim"));
        QCOMPARE(f.tokenRequests().size(), 1);
    }

    // Callers asking for one account while its refresh runs share it: one request, one outcome
    // (a token or the same failure). Another account refreshes on its own.
    void concurrentCallersShareOneRefresh()
    {
        Fixture f;
        int answerNumber = 0;
        f.tokenServer.route("POST", QStringLiteral("/google/token"), [&](const FakeRequest &r) {
            ++answerNumber;
            if (r.formValue(QStringLiteral("refresh_token")) == QLatin1String("ret"))
                return FakeResponse::json(R"({"error":"invalid_grant"})", 400);
            return tokenAnswer("erişim-" + QByteArray::number(answerNumber), "", 300);
        });
        const Account first = Fixture::account(AuthType::google, QStringLiteral("bir@example.com"));
        const Account second = Fixture::account(AuthType::google, QStringLiteral("iki@example.com"));
        f.storeTokens(first, 0);
        f.storeTokens(second, 0);

        // Same account under two spellings of its address: one secure-store key.
        Account firstUpper = first;
        firstUpper.email = QStringLiteral("BIR@example.com");
        std::vector<QCoro::Task<QString>> calls;
        calls.push_back(f.oauth().accessToken(first));
        calls.push_back(f.oauth().accessToken(firstUpper));
        calls.push_back(f.oauth().accessToken(first));
        calls.push_back(f.oauth().accessToken(second));
        QStringList tokens;
        for (auto &call : calls)
            tokens.append(wait(std::move(call)));
        QCOMPARE(f.tokenRequests().size(), 2);
        QCOMPARE(tokens[0], tokens[1]);
        QCOMPARE(tokens[0], tokens[2]);
        QVERIFY(tokens[3] != tokens[0]);

        // A failure reaches every waiter, and the next call after it starts a new refresh.
        f.storeTokens(first, 0, QStringLiteral("a"), QStringLiteral("ret"));
        f.tokenServer.clearRequests();
        auto a = f.oauth().accessToken(first);
        auto b = f.oauth().accessToken(first);
        const auto failureA = oauthFailure(std::move(a));
        const auto failureB = oauthFailure(std::move(b));
        QVERIFY(failureA && failureB);
        QCOMPARE(failureA->message(), failureB->message());
        QCOMPARE(f.tokenRequests().size(), 1);
        QVERIFY(oauthFailure(f.oauth().accessToken(first)));
        QCOMPARE(f.tokenRequests().size(), 2);
    }

    // How a refused or failed refresh ends: the message, whether only a new sign-in can mend it,
    // and the stored tokens left as they were.
    void failedRefreshKeepsTheStoredTokens_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("needsReconnect");
        QTest::newRow("invalid_grant")
            << 400
            << QByteArray(R"({"error":"invalid_grant","error_description":"Token has been expired or revoked."})")
            << QStringLiteral("Google oturumunun süresi doldu ya da izin geri alındı. Hesabı yeniden bağlayın.")
            << true;
        QTest::newRow("other error with description")
            << 401 << QByteArray(R"({"error":"invalid_client","error_description":"The OAuth client was not found."})")
            << QStringLiteral("Google anahtar vermedi: The OAuth client was not found.") << false;
        QTest::newRow("error without description")
            << 400 << QByteArray(R"({"error":"unauthorized_client"})")
            << QStringLiteral("Google anahtar vermedi: unauthorized_client") << false;
        QTest::newRow("not JSON") << 503 << QByteArray("<html>bakımda</html>")
                                  << QStringLiteral("Google anahtar vermedi: 503") << false;
        QTest::newRow("JSON that is not an object")
            << 500 << QByteArray("[\"invalid_grant\"]") << QStringLiteral("Google anahtar vermedi: 500") << false;
        QTest::newRow("200 without access token")
            << 200 << QByteArray(R"({"token_type":"Bearer"})") << QStringLiteral("Erişim anahtarı alınamadı.") << false;
        QTest::newRow("200 with a body that is not JSON")
            << 200 << QByteArray("tamam") << QStringLiteral("Erişim anahtarı alınamadı.") << false;
    }

    void failedRefreshKeepsTheStoredTokens()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(bool, needsReconnect);
        Fixture f;
        f.tokenServer.route("POST", QStringLiteral("/google/token"),
                            [&](const FakeRequest &) { return FakeResponse::json(body, status); });
        const Account account = Fixture::account(AuthType::google);
        f.storeTokens(account, 10'000);
        const auto before = f.ownStore.entries().value(account.oauthKey());

        const auto failure = oauthFailure(f.oauth().accessToken(account));
        QVERIFY(failure);
        QCOMPARE(failure->message(), message);
        QCOMPARE(failure->needsReconnect(), needsReconnect);
        QCOMPARE(f.ownStore.entries().value(account.oauthKey()), before);
    }

    // Transport failures: no answer in time, nobody listening, a dropped connection.
    void transportFailuresNameTheProvider()
    {
        Fixture f;
        f.timeouts.tokenRequest = std::chrono::milliseconds(300);
        f.tokenServer.route("POST", QStringLiteral("/microsoft/token"), [](const FakeRequest &) {
            FakeResponse r = tokenAnswer("geç", "");
            r.delayMs = 3000;
            return r;
        });
        f.tokenServer.route("POST", QStringLiteral("/google/token"), [](const FakeRequest &) {
            FakeResponse r;
            r.drop = true;
            return r;
        });
        const Account microsoft = Fixture::account(AuthType::microsoft);
        const Account google = Fixture::account(AuthType::google);
        f.storeTokens(microsoft, 0);
        f.storeTokens(google, 0);

        auto late = oauthFailure(f.oauth().accessToken(microsoft));
        QVERIFY(late);
        QCOMPARE(late->message(), QStringLiteral("Microsoft yanıt vermedi."));
        QVERIFY(!late->needsReconnect());

        auto dropped = oauthFailure(f.oauth().accessToken(google));
        QVERIFY(dropped);
        QCOMPARE(dropped->message(),
                 QStringLiteral("Google sunucusuna ulaşılamadı. İnternet bağlantınızı kontrol edin."));

        // A token endpoint where nothing listens (a port just freed).
        quint16 freedPort = 0;
        {
            FakeHttpServer gone;
            freedPort = gone.port();
        }
        OAuthServiceOptions options;
        OAuthProviderConfig config = f.config(AuthType::google);
        config.tokenEndpoint.setPort(freedPort);
        options.providers = {config};
        OAuthService service(
            *f.db, *f.writer, *f.store, [&f] { return f.now; }, options);
        auto refused = oauthFailure(service.accessToken(google));
        QVERIFY(refused);
        QCOMPARE(refused->message(),
                 QStringLiteral("Google sunucusuna ulaşılamadı. İnternet bağlantınızı kontrol edin."));
    }

    // Failures before any request: nothing stored (only a new sign-in helps), no client id,
    // a password account, stored text that is not JSON.
    void failuresBeforeAnyRequest()
    {
        Fixture f;
        const Account google = Fixture::account(AuthType::google, QStringLiteral("Yok@Example.com"));
        auto missing = oauthFailure(f.oauth().accessToken(google));
        QVERIFY(missing);
        QCOMPARE(missing->message(),
                 QStringLiteral("Yok@Example.com için oturum bilgisi yok. Hesabı yeniden bağlayın."));
        QVERIFY(missing->needsReconnect());

        f.db->setSetting(QStringLiteral("oauth.google.client_id"), QStringLiteral("  "));
        f.storeTokens(google, 0);
        auto unregistered = oauthFailure(f.oauth().accessToken(google));
        QVERIFY(unregistered);
        QCOMPARE(
            unregistered->message(),
            QStringLiteral("Google uygulama kaydı (istemci kimliği) tanımlı değil. Ayarlar › Hesap bağlantıları."));
        QVERIFY(!unregistered->needsReconnect());

        // A fresh token needs no client at all.
        f.storeTokens(google, 600'000);
        QCOMPARE(wait(f.oauth().accessToken(google)), QStringLiteral("eski-erişim"));

        const Account password = Fixture::account(AuthType::password);
        f.storeTokens(password, 0);
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, wait(f.oauth().accessToken(password)));

        wait(f.store->write(google.oauthKey(), QStringLiteral("{bozuk")));
        try {
            wait(f.oauth().accessToken(google));
            QFAIL("stored text that is not JSON must fail");
        } catch (const OAuthException &) {
            QFAIL("a damaged record is no OAuth failure");
        } catch (const Failure &) {
        }
        QCOMPARE(f.tokenRequests().size(), 0);
    }

    // save writes the stored form under the lower-cased address; forget removes it.
    void saveAndForgetUseTheAccountKey()
    {
        Fixture f;
        const Account account = Fixture::account(AuthType::microsoft, QStringLiteral("Kişi@Örnek.COM"));
        wait(f.oauth().save(account, OAuthTokens{QStringLiteral("a"), QStringLiteral("r"), 42}));
        QCOMPARE(f.ownStore.entries().keys(), QStringList{QStringLiteral("oauth:kişi@örnek.com")});
        QCOMPARE(f.ownStore.entries().value(QStringLiteral("oauth:kişi@örnek.com")),
                 QStringLiteral(R"({"access":"a","refresh":"r","expires":42})"));
        wait(f.oauth().forget(account));
        QVERIFY(f.ownStore.entries().isEmpty());
    }

    // A secret still in the settings moves to the secure store on the first token request and
    // leaves the settings; one already in the secure store wins and nothing moves.
    void googleClientSecretMovesToTheSecureStore()
    {
        Fixture f;
        f.tokenServer.route("POST", QStringLiteral("/google/token"),
                            [](const FakeRequest &) { return tokenAnswer("yeni", ""); });
        const QString key = QStringLiteral("oauth.google.client_secret");
        f.db->setSetting(key, QStringLiteral("  eski+gizli  "));
        const Account account = Fixture::account(AuthType::google);
        f.storeTokens(account, 0);

        // The settings key goes through the store's writer, never the window's connection.
        std::optional<WindowWritesOn> windowWrites(std::in_place, *f.db);
        wait(f.oauth().accessToken(account));
        QCOMPARE(windowWrites->statements(), QStringList());
        windowWrites.reset();
        QCOMPARE(f.ownStore.entries().value(key), QStringLiteral("eski+gizli"));
        QCOMPARE(f.db->setting(key), std::nullopt);
        QCOMPARE(f.tokenRequests().last().formValue(QStringLiteral("client_secret")), QStringLiteral("eski+gizli"));

        f.db->setSetting(key, QStringLiteral("ayarlardaki"));
        f.storeTokens(account, 0);
        wait(f.oauth().accessToken(account));
        QCOMPARE(f.tokenRequests().last().formValue(QStringLiteral("client_secret")), QStringLiteral("eski+gizli"));
        QCOMPARE(f.db->setting(key), std::optional<QString>(QStringLiteral("ayarlardaki")));

        // Microsoft never sends a secret.
        const Account microsoft = Fixture::account(AuthType::microsoft);
        f.tokenServer.route("POST", QStringLiteral("/microsoft/token"),
                            [](const FakeRequest &) { return tokenAnswer("yeni", ""); });
        f.storeTokens(microsoft, 0);
        wait(f.oauth().accessToken(microsoft));
        QVERIFY(!f.tokenRequests().last().form().hasQueryItem(QStringLiteral("client_secret")));
    }

    // The token endpoint's log as the checks here read it: form and query decoded as a provider
    // decodes them ('+' a space, %2B a plus), header names in lower case, the body as sent.
    void tokenEndpointReadsRequestsAsAProviderDoes()
    {
        Fixture f;
        QNetworkAccessManager nam;
        QUrl url = f.tokenServer.baseUrl();
        url.setPath(QStringLiteral("/yol ş"));
        url.setQuery(QStringLiteral("x=1%2B2&y=%C3%A7"));
        QNetworkRequest request(url);
        request.setRawHeader("X-Probe", "değer");
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        const QByteArray body = "a=b+c%2Bd&e=%C4%9F&z=";
        std::unique_ptr<QNetworkReply> reply(nam.post(request, body));
        wait(finished(reply.get()));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404); // no route: the fallback

        QCOMPARE(f.tokenRequests().size(), 1);
        const FakeRequest logged = f.tokenRequests().first();
        QCOMPARE(logged.method, QByteArray("POST"));
        QCOMPARE(logged.path, QStringLiteral("/yol ş"));
        QCOMPARE(logged.queryValue(QStringLiteral("x")), QStringLiteral("1+2"));
        QCOMPARE(logged.queryValue(QStringLiteral("y")), QStringLiteral("ç"));
        QCOMPARE(logged.headers.value("x-probe"), QByteArray("değer"));
        QCOMPARE(logged.body, body);
        QCOMPARE(logged.formValue(QStringLiteral("a")), QStringLiteral("b c+d"));
        QCOMPARE(logged.formValue(QStringLiteral("e")), QStringLiteral("ğ"));
        QVERIFY(logged.form().hasQueryItem(QStringLiteral("z")));
        QCOMPARE(logged.formValue(QStringLiteral("z")), QString());
    }

    // When the secure store cannot take the secret, the settings keep it: it is never lost.
    void secretStaysInTheSettingsWhenTheStoreFails()
    {
        Fixture f;
        ReadOnlyStore store;
        f.store = &store;
        const QString key = QStringLiteral("oauth.google.client_secret");
        f.db->setSetting(key, QStringLiteral("gizli"));
        wait(store.MemorySecureStore::write(Fixture::account(AuthType::google).oauthKey(),
                                            QStringLiteral(R"({"access":"a","refresh":"r","expires":0})")));
        try {
            wait(f.oauth().accessToken(Fixture::account(AuthType::google)));
            QFAIL("the write must fail");
        } catch (const SecureStoreException &e) {
            QCOMPARE(e.message(), QStringLiteral("Güvenli depoya yazılamadı: kilitli"));
        }
        QCOMPARE(f.db->setting(key), std::optional<QString>(QStringLiteral("gizli")));
        QCOMPARE(f.tokenRequests().size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestOAuthAccessToken)
#include "test_oauth_access_token.moc"
