// The pieces of OAuth that need no peer: provider configurations, the registered client, the
// stored token form, token answers, ID-token claims, PKCE, form encoding and the pages.
#include "auth/oauth_config.h"
#include "auth/oauth_exception.h"
#include "auth/oauth_pages.h"
#include "auth/oauth_pkce.h"
#include "auth/oauth_token_request.h"
#include "auth/oauth_tokens.h"
#include "core/json.h"
#include "store/app_db.h"
#include "support/temp_data_dir.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QUrlQuery>
#include <stdexcept>

namespace {

QString base64Url(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString dumped(const Json &j)
{
    return QString::fromStdString(j.dump());
}

} // namespace

class TestOAuthParts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void providerConfigurations()
    {
        const OAuthProviderConfig google = OAuthProviderConfig::of(AuthType::google);
        QCOMPARE(google.label, QStringLiteral("Google"));
        QCOMPARE(google.authorizationEndpoint.path(), QStringLiteral("/o/oauth2/v2/auth"));
        QCOMPARE(google.tokenEndpoint.path(), QStringLiteral("/token"));
        QCOMPARE(google.scopeText(), QStringLiteral("https://mail.google.com/ openid email profile"));
        QCOMPARE(google.loopbackHost, QStringLiteral("127.0.0.1"));
        QCOMPARE(google.extraParameters,
                 (QList<std::pair<QString, QString>>{{"access_type", "offline"}, {"prompt", "consent"}}));

        const OAuthProviderConfig microsoft = OAuthProviderConfig::of(AuthType::microsoft);
        QCOMPARE(microsoft.label, QStringLiteral("Microsoft"));
        QCOMPARE(microsoft.authorizationEndpoint.path(), QStringLiteral("/common/oauth2/v2.0/authorize"));
        QCOMPARE(microsoft.tokenEndpoint.path(), QStringLiteral("/common/oauth2/v2.0/token"));
        QCOMPARE(microsoft.scopes.mid(0, 4), (QStringList{"offline_access", "openid", "email", "profile"}));
        QVERIFY(microsoft.scopes.value(4).endsWith(QLatin1String("/IMAP.AccessAsUser.All")));
        QVERIFY(microsoft.scopes.value(5).endsWith(QLatin1String("/SMTP.Send")));
        QCOMPARE(microsoft.loopbackHost, QStringLiteral("localhost"));
        QCOMPARE(microsoft.extraParameters, (QList<std::pair<QString, QString>>{{"prompt", "select_account"}}));

        for (const QUrl &endpoint : {google.authorizationEndpoint, google.tokenEndpoint,
                                     microsoft.authorizationEndpoint, microsoft.tokenEndpoint})
            QCOMPARE(endpoint.scheme(), QStringLiteral("https"));

        try {
            OAuthProviderConfig::of(AuthType::password);
            QFAIL("password accounts have no OAuth configuration");
        } catch (const std::invalid_argument &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Parola hesabı OAuth kullanmaz"));
        }
    }

    void clientFromSettings()
    {
        TempDataDir dir;
        auto db = AppDb::openAt(dir.file(QStringLiteral("t.db")));
        QVERIFY(!OAuthClient::forType(*db, AuthType::google).isConfigured());

        db->setSetting(QStringLiteral("oauth.google.client_id"), QStringLiteral("  g-id \n"));
        db->setSetting(QStringLiteral("oauth.microsoft.client_id"), QStringLiteral(" \t "));
        db->setSetting(QStringLiteral("oauth.google.client_secret"), QStringLiteral("ayarlardaki"));
        const OAuthClient google = OAuthClient::forType(*db, AuthType::google);
        QCOMPARE(google.clientId, QStringLiteral("g-id"));
        QCOMPARE(google.clientSecret, QString()); // only the token requests read the secret
        QVERIFY(google.isConfigured());
        QVERIFY(!OAuthClient::forType(*db, AuthType::microsoft).isConfigured());
        QCOMPARE(OAuthClient::forType(*db, AuthType::password).clientId, QString());
        QVERIFY(!(OAuthClient{QStringLiteral("   "), QString()}.isConfigured()));
    }

    void storedTokensReadLeniently_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("access");
        QTest::addColumn<QString>("refresh");
        QTest::addColumn<qint64>("expires");
        QTest::newRow("complete") << QString::fromUtf8(R"({"access":"a","refresh":"r","expires":1700000000123})")
                                  << QString::fromUtf8("a") << QString::fromUtf8("r") << qint64(1700000000123);
        QTest::newRow("expires as a fraction")
            << QString::fromUtf8(R"({"access":"a","refresh":"r","expires":1700000000999.9})") << QString::fromUtf8("a")
            << QString::fromUtf8("r") << qint64(1700000000999);
        QTest::newRow("nothing") << QString::fromUtf8("{}") << QString::fromUtf8("") << QString::fromUtf8("")
                                 << qint64(0);
        QTest::newRow("expires not a number") << QString::fromUtf8(R"({"access":"a","expires":"yarın"})")
                                              << QString::fromUtf8("a") << QString::fromUtf8("") << qint64(0);
        QTest::newRow("not an object") << QString::fromUtf8("[1,2]") << QString::fromUtf8("") << QString::fromUtf8("")
                                       << qint64(0);
    }

    void storedTokensReadLeniently()
    {
        QFETCH(QString, stored);
        QFETCH(QString, access);
        QFETCH(QString, refresh);
        QFETCH(qint64, expires);
        const OAuthTokens t = OAuthTokens::fromJson(*json::parse(stored));
        QCOMPARE(t.access, access);
        QCOMPARE(t.refresh, refresh);
        QCOMPARE(t.expires, expires);
    }

    void storedFormAndFreshness()
    {
        const OAuthTokens t{QStringLiteral("erişim"), QStringLiteral("yenileme"), 1'000'000};
        QCOMPARE(dumped(t.toJson()), QStringLiteral(R"({"access":"erişim","refresh":"yenileme","expires":1000000})"));
        QVERIFY(t.isFresh(1'000'000 - 121'000));
        QVERIFY(!t.isFresh(1'000'000 - 120'000));
        QVERIFY(!t.isFresh(1'000'000 - 119'000));
        QVERIFY(!t.isFresh(2'000'000));
        QVERIFY(!OAuthTokens{}.isFresh(0));
        QVERIFY(!(OAuthTokens{QStringLiteral("a"), QString(), std::numeric_limits<qint64>::min()}.isFresh(1)));
    }

    void tokensFromAnAnswer_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("refresh");
        QTest::addColumn<qint64>("lifetimeMs");
        QTest::newRow("full") << QString::fromUtf8(R"({"access_token":"a","refresh_token":"yeni","expires_in":3599})")
                              << QString::fromUtf8("yeni") << qint64(3'599'000);
        QTest::newRow("no refresh token, no lifetime")
            << QString::fromUtf8(R"({"access_token":"a"})") << QString::fromUtf8("önceki") << qint64(3'600'000);
        QTest::newRow("empty refresh token") << QString::fromUtf8(R"({"access_token":"a","refresh_token":""})")
                                             << QString::fromUtf8("önceki") << qint64(3'600'000);
        QTest::newRow("fractional lifetime") << QString::fromUtf8(R"({"access_token":"a","expires_in":59.9})")
                                             << QString::fromUtf8("önceki") << qint64(59'000);
        QTest::newRow("lifetime as text") << QString::fromUtf8(R"({"access_token":"a","expires_in":"1800"})")
                                          << QString::fromUtf8("önceki") << qint64(1'800'000);
        QTest::newRow("negative lifetime")
            << QString::fromUtf8(R"({"access_token":"a","expires_in":-5})") << QString::fromUtf8("önceki") << qint64(0);
        QTest::newRow("huge lifetime") << QString::fromUtf8(R"({"access_token":"a","expires_in":1e300})")
                                       << QString::fromUtf8("önceki")
                                       << qint64(std::numeric_limits<qint32>::max()) * 1000;
    }

    void tokensFromAnAnswer()
    {
        QFETCH(QString, answer);
        QFETCH(QString, refresh);
        QFETCH(qint64, lifetimeMs);
        const qint64 now = 1'700'000'000'000;
        const OAuthTokens t = OAuthTokens::fromAnswer(*json::parse(answer), QStringLiteral("önceki"), now);
        QCOMPARE(t.access, QStringLiteral("a"));
        QCOMPARE(t.refresh, refresh);
        QCOMPARE(t.expires, now + lifetimeMs);
    }

    void answerWithoutAccessTokenFails()
    {
        for (const char *answer : {R"({"refresh_token":"r"})", R"({"access_token":""})", "{}"}) {
            try {
                OAuthTokens::fromAnswer(*json::parse(QByteArray(answer)), QString(), 0);
                QFAIL(answer);
            } catch (const OAuthException &e) {
                QCOMPARE(e.message(), QStringLiteral("Erişim anahtarı alınamadı."));
            }
        }
    }

    void idTokenClaims_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("claims");
        // Payloads of every length modulo 3, so the restored padding is exercised.
        for (const char *payload : {R"({"email":"a@b.c"})", R"({"email":"ab@b.c"})", R"({"email":"abc@b.c"})"})
            QTest::newRow(payload) << QStringLiteral("h.") + base64Url(payload) + QStringLiteral(".s")
                                   << QString::fromLatin1(payload);
        QTest::newRow("no signature part")
            << QStringLiteral("h.") + base64Url(R"({"name":"Ayşe"})") << QStringLiteral(R"({"name":"Ayşe"})");
        QTest::newRow("url-safe alphabet") << QStringLiteral("h.") + base64Url(R"({"n":"??>>"})") + QStringLiteral(".s")
                                           << QString::fromUtf8(R"({"n":"??>>"})");
        QTest::newRow("one piece") << base64Url(R"({"email":"a@b.c"})") << QString::fromUtf8("{}");
        QTest::newRow("empty") << QString::fromUtf8("") << QString::fromUtf8("{}");
        QTest::newRow("not base64") << QString::fromUtf8("h.*!*.s") << QString::fromUtf8("{}");
        QTest::newRow("not JSON") << QStringLiteral("h.") + base64Url("email") + QStringLiteral(".s")
                                  << QString::fromUtf8("{}");
        QTest::newRow("JSON array") << QStringLiteral("h.") + base64Url("[1]") + QStringLiteral(".s")
                                    << QString::fromUtf8("{}");
        QTest::newRow("invalid UTF-8") << QStringLiteral("h.") + base64Url("{\"n\":\"\xff\"}") + QStringLiteral(".s")
                                       << QString::fromUtf8("{}");
    }

    void idTokenClaims()
    {
        QFETCH(QString, token);
        QFETCH(QString, claims);
        QCOMPARE(dumped(oauth::idTokenClaims(token)), dumped(*json::parse(claims)));
    }

    // RFC 7636, appendix B: the S256 challenge of its example verifier.
    void pkce()
    {
        QCOMPARE(oauth::codeChallenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
                 QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));

        const QRegularExpression urlSafe(QStringLiteral("^[A-Za-z0-9_-]+$"));
        QSet<QString> seen;
        for (int i = 0; i < 50; ++i) {
            const QString verifier = oauth::randomUrlSafe(32);
            QCOMPARE(verifier.size(), 43);
            QVERIFY(urlSafe.match(verifier).hasMatch());
            seen.insert(verifier);
        }
        QCOMPARE(seen.size(), 50);
        QCOMPARE(oauth::randomUrlSafe(12).size(), 16);
    }

    // Form encoding keeps every value intact through a standard form decoder.
    void formEncoding()
    {
        const OAuthForm fields{{"a b", "x+y z"}, {"e", "1&2=3?#%"}, {"ü", "ğ/é"}, {"boş", ""}};
        const QByteArray encoded = oauth::formEncode(fields);
        QVERIFY(!encoded.contains(' '));
        QCOMPARE(encoded.count('+'), 0);
        QByteArray decodable = encoded;
        decodable.replace('+', "%20");
        const QUrlQuery decoded(QString::fromLatin1(decodable));
        QCOMPARE(decoded.queryItems(QUrl::FullyDecoded), fields);
    }

    void pages()
    {
        const QString success = QString::fromUtf8(oauth::successPage());
        QVERIFY(success.contains(QLatin1String("<html lang=\"tr\">")));
        QVERIFY(success.contains(QLatin1String("<meta charset=\"utf-8\">")));
        QVERIFY(success.contains(QLatin1String("<title>Tolvi Mail</title>")));
        QVERIFY(success.contains(QStringLiteral("Hesap bağlandı")));
        QVERIFY(success.contains(QStringLiteral("Bu sekmeyi kapatıp Tolvi Mail'e dönebilirsiniz.")));

        const QString fail = QString::fromUtf8(oauth::failPage(QStringLiteral("<script>x()</script> & \"ş\" %1")));
        QVERIFY(fail.contains(QStringLiteral("Bağlantı tamamlanamadı")));
        QVERIFY(fail.contains(QStringLiteral("&lt;script&gt;x()&lt;/script&gt; &amp; &quot;ş&quot; %1")));
        QVERIFY(!fail.contains(QLatin1String("<script>")));
        QVERIFY(fail.contains(QStringLiteral("Tolvi Mail'e dönüp yeniden deneyin.")));
    }
};

QTEST_GUILESS_MAIN(TestOAuthParts)
#include "test_oauth_parts.moc"
