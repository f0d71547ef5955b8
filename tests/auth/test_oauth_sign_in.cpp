// Sign-in in the browser: the loopback redirect listener, the authorization address with PKCE
// and state, the code exchange at a fake HTTPS token endpoint, the account's address from the
// ID token, and every way a sign-in can end, each leaving nothing listening.
#include "auth/oauth_constants.h"
#include "auth/oauth_pkce.h"
#include "auth/oauth_redirect_listener.h"
#include "test_oauth_fixture.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <memory>
#include <qcoro/qcoroabstractsocket.h>
#include <qcoro/qcorotimer.h>
#include <vector>

using namespace oauthtest;
using namespace std::chrono_literals;

namespace {

// One HTTP exchange on a fresh connection: the request goes out in the given pieces, the answer
// is everything read until the listener closes the connection ('' when nobody accepts).
QCoro::Task<QByteArray> rawExchange(QString host, quint16 port, QList<QByteArray> pieces)
{
    // The parameters are taken by value and the socket is a local, so all of them live in the
    // coroutine frame and survive each suspension, even when the caller's own values are gone by
    // then.
    QTcpSocket socket;
    socket.connectToHost(host, port);
    // Blocking is harmless here (the kernel completes a loopback connection without the
    // listener's loop), and unlike the awaitable form it returns at once when refused.
    if (!socket.waitForConnected(5000))
        co_return QByteArray();
    // The pieces go out strictly in order, and the pause comes only between them, so a
    // single-piece request is sent without delay.
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            co_await QCoro::sleepFor(50ms); // so the pieces arrive apart
        socket.write(pieces[i]);
        // Each piece is flushed before the next one starts. A timeout or a peer that closes early
        // leaves this inner loop only, so an answer sent before the whole request was read is
        // still collected below.
        while (socket.bytesToWrite() > 0) {
            if (!co_await qCoro(socket).waitForBytesWritten(5000ms))
                break;
        }
    }
    // The end of the answer is marked by the peer closing, as no content length is parsed here. A
    // socket that is already closed skips the wait, and what it received stays readable.
    if (socket.state() != QAbstractSocket::UnconnectedState)
        co_await qCoro(socket).waitForDisconnected(5000ms);
    co_return socket.readAll();
}

// The target goes into the request line as it stands, so callers must percent-encode it
// themselves. The closing blank line ends the head, and no body follows.
QByteArray get(const QByteArray &target)
{
    return "GET " + target + " HTTP/1.1\r\nHost: localhost\r\nUser-Agent: deneme\r\nAccept: text/html\r\n\r\n";
}

// The query of an address read the way providers and form decoders read it ('+' is a space).
QUrlQuery formQuery(const QUrl &url)
{
    // The replacement has to happen while the query is still encoded: there a literal plus is %2B
    // and stays untouched, so "a+b%2Bc" reads as "a b+c". After decoding, the two could no longer
    // be told apart.
    QString query = url.query(QUrl::FullyEncoded);
    query.replace(QLatin1Char('+'), QLatin1String("%20"));
    return QUrlQuery(query);
}

// A missing key gives an empty string, so a comparison with an empty expected value also passes
// when the key is absent.
QString value(const QUrlQuery &query, const char *key)
{
    return query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
}

// A browser that, once handed the authorization address, requests targets on its redirect
// address one after another; "{state}" in a target becomes the state it was given.
struct ScriptedBrowser {
    // Read when the address is opened, not when function() is called, so it must be filled before
    // the sign-in starts.
    QList<QByteArray> targets;
    QUrl opened;
    QList<QByteArray> answers;
    // Empty until the sign-in opens the browser, which lets finish() return at once when that
    // never happened.
    std::optional<QCoro::Task<>> run;

    std::function<bool(QUrl)> function()
    {
        // The callback holds a pointer to this object, so the object must stay in place and
        // outlive every sign-in that may call it.
        return [this](QUrl url) {
            opened = url;
            const QUrlQuery query = formQuery(url);
            const QUrl redirect(value(query, "redirect_uri"));
            QList<QByteArray> requests;
            // The loop variable is a copy because replace() edits in place, and the list of
            // targets should keep its placeholders. Every "{state}" in a target is filled, which
            // is how the doubled state is built.
            for (QByteArray target : targets)
                requests.append(target.replace("{state}", QUrl::toPercentEncoding(value(query, "state"))));
            // A QCoro task starts running at once, so the first connection is made inside this
            // call, before the sign-in hears that the browser opened. The listener must therefore
            // be listening already when the address is handed over. The rest of the visit shares
            // the event loop with the sign-in.
            run.emplace(visit(this, redirect.host(), quint16(redirect.port()), requests));
            return true;
        };
    }

    // The pages the browser got, once it has finished.
    QList<QByteArray> finish()
    {
        // The sign-in can end before the browser has read its last page, so the visit is run to
        // its end before the answers are looked at.
        if (run)
            wait(std::move(*run));
        // The task was moved from, so it is dropped; a second call then just returns the same
        // answers.
        run.reset();
        return answers;
    }

    // The host and the requests are copied into the coroutine frame because the callback's locals
    // end when it returns. Only self is a pointer, so the browser must outlive the visit.
    static QCoro::Task<> visit(ScriptedBrowser *self, QString host, quint16 port, QList<QByteArray> requests)
    {
        for (const QByteArray &target : requests) {
            QList<QByteArray> pieces; // no braced list: it trips g++ 12 inside coroutines
            pieces.append(get(target));
            // The next request starts only after this answer is complete, so answers[i] always
            // belongs to targets[i].
            self->answers.append(co_await rawExchange(host, port, pieces));
        }
    }
};

// A successful token answer. Its one-hour lifetime is what the expected expiry of kStart +
// 3'600'000 ms in signInSucceeds() comes from.
QByteArray tokenBody(const Json &claims, bool withRefresh = true)
{
    Json body = Json::object();
    body["access_token"] = "at-1";
    if (withRefresh)
        body["refresh_token"] = "rt-1";
    body["expires_in"] = 3600;
    body["token_type"] = "Bearer";
    // Null claims leave the field out altogether, which differs from an ID token whose claims lack
    // an address.
    if (!claims.is_null())
        body["id_token"] = idToken(claims).toStdString();
    return json::dumpUtf8(body);
}

// Nothing accepts connections on the redirect address any more, on either loopback address.
void checkNothingListens(quint16 port)
{
    // Port 0 means that no usable redirect address was seen. Without this check the two refusals
    // below would pass without proving anything. A failure here returns from this helper only, but
    // the running test is still marked as failed.
    QVERIFY(port != 0);
    QVERIFY(!accepts(QHostAddress(QHostAddress::LocalHost), port));
    QVERIFY(!accepts(QHostAddress(QHostAddress::LocalHostIPv6), port));
}

// Decodes in two steps: the redirect address is taken out of the authorization query first, then
// read as an address of its own.
quint16 redirectPort(const QUrl &authorization)
{
    return quint16(QUrl(value(formQuery(authorization), "redirect_uri")).port());
}

// Tries a real bind, with port 0 so that the system picks a free one. The probe closes on return,
// so it leaves nothing listening.
bool ipv6LoopbackWorks()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHostIPv6, 0);
}

} // namespace

// Each test builds its own Fixture or its own listener on a fresh port, so no state passes from
// one test to the next and they can run in any order or alone.
class TestOAuthSignIn : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The whole road per provider: an icon request first (404, the sign-in goes on), the
    // redirect with the code, the exchange proving the verifier behind the challenge.
    void signInSucceeds_data()
    {
        QTest::addColumn<int>("auth");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("claims");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("name");
        QTest::newRow("google") << int(AuthType::google) << QStringLiteral("Ad+Etiket@Example.com")
                                << QStringLiteral(R"({"email":" Ad+Etiket@Example.COM ","name":" Ayşe Yılmaz "})")
                                << QStringLiteral("ad+etiket@example.com") << QStringLiteral("Ayşe Yılmaz");
        // Covers the other path: no hint, no "email" claim, so the address comes from
        // "preferred_username", and a missing name gives an empty string.
        QTest::newRow("microsoft") << int(AuthType::microsoft) << QString()
                                   << QStringLiteral(R"({"preferred_username":"Kisi@Ornek.Example"})")
                                   << QStringLiteral("kisi@ornek.example") << QString();
    }

    void signInSucceeds()
    {
        QFETCH(int, auth);
        QFETCH(QString, hint);
        QFETCH(QString, claims);
        QFETCH(QString, email);
        QFETCH(QString, name);
        const AuthType type = AuthType(auth);
        const bool google = type == AuthType::google;
        Fixture f;
        // Must be in the secure store before the exchange. Only the Google row has a secret, so
        // the Microsoft exchange is expected to go without that field.
        if (google)
            wait(f.store->write(QStringLiteral("oauth.google.client_secret"), QStringLiteral("gizli")));
        // The lambda refers to the fetched claims. They are declared before the fixture, so they
        // outlive its server.
        f.tokenServer.setFallback(
            [&](const FakeRequest &) { return FakeResponse::json(tokenBody(*json::parse(claims))); });
        ScriptedBrowser browser;
        // Requests with a wrong, missing or doubled state come first: answered, and the sign-in
        // goes on to the real redirect.
        browser.targets = {"/favicon.ico", "/?code=kod&state=baska", "/?error=access_denied",
                           "/?code=kod&state={state}&state={state}", "/?state={state}&code=4%2F0A%2Bb+c&scope=email"};
        // The fixture looks this member up on each call, so it can be set before or after the
        // service is built, as long as the sign-in has not opened the browser yet.
        f.browser = browser.function();

        const OAuthProviderConfig config = f.config(type);
        const OAuthSignIn result = wait(f.oauth().signIn(config, hint.isEmpty() ? std::nullopt : std::optional(hint)));
        const QList<QByteArray> answers = browser.finish();

        // The authorization address.
        QCOMPARE(f.browserCalls, 1);
        // Only the query may differ from the configured endpoint, so it is cut off before the
        // comparison.
        QCOMPARE(browser.opened.adjusted(QUrl::RemoveQuery), config.authorizationEndpoint);
        const QUrlQuery query = formQuery(browser.opened);
        QStringList keys;
        for (const auto &[key, v] : query.queryItems())
            keys.append(key);
        // The lists are compared in order, so this fixes the sequence of the parameters as well as
        // their presence. Google ends with ten keys: these seven, login_hint, access_type and
        // prompt. Microsoft, without a hint, ends with eight.
        QStringList expectedKeys{"client_id",      "redirect_uri",          "response_type", "scope",
                                 "code_challenge", "code_challenge_method", "state"};
        if (!hint.isEmpty())
            expectedKeys.append(QStringLiteral("login_hint"));
        for (const auto &[key, v] : config.extraParameters)
            expectedKeys.append(key);
        QCOMPARE(keys, expectedKeys);
        QCOMPARE(value(query, "client_id"), google ? QStringLiteral("google-kimlik") : QStringLiteral("ms-kimlik"));
        const QUrl redirect(value(query, "redirect_uri"));
        QCOMPARE(redirect.scheme(), QStringLiteral("http"));
        QCOMPARE(redirect.host(), config.loopbackHost);
        QCOMPARE(redirect.path(), QStringLiteral("/"));
        QCOMPARE(value(query, "response_type"), QStringLiteral("code"));
        QCOMPARE(value(query, "scope"), config.scopeText());
        QCOMPARE(value(query, "code_challenge_method"), QStringLiteral("S256"));
        // Sixteen characters is the length randomUrlSafe() gives for 12 bytes: 96 bits at 6 bits a
        // character.
        QCOMPARE(value(query, "state").size(), 16);
        QCOMPARE(value(query, "login_hint"), hint); // '+' of the address survives
        for (const auto &[key, v] : config.extraParameters)
            QCOMPARE(query.queryItemValue(key, QUrl::FullyDecoded), v);

        // The browser's pages.
        QCOMPARE(answers.size(), 5);
        // The answers follow the order of the targets: the icon at 0, the three bad states at 1 to
        // 3, the real redirect at 4.
        QVERIFY(answers[0].startsWith("HTTP/1.1 404"));
        for (int i = 1; i <= 3; ++i)
            QVERIFY2(answers[i].contains(QStringLiteral("Güvenlik denetimi (state) tutmadı.").toUtf8()), answers[i].constData());
        QVERIFY(answers[4].startsWith("HTTP/1.1 200"));
        QVERIFY(answers[4].contains("Content-Type: text/html; charset=utf-8"));
        QVERIFY(answers[4].contains(QStringLiteral("Hesap bağlandı").toUtf8()));

        // The code exchange.
        QCOMPARE(f.tokenRequests().size(), 1);
        // The single request also shows that none of the four earlier targets set off an exchange,
        // although two of them carried a code.
        const FakeRequest exchange = f.tokenRequests().first();
        QCOMPARE(exchange.path, config.tokenEndpoint.path());
        QCOMPARE(exchange.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(exchange.headers.value("accept"), QByteArray("application/json"));
        QStringList fields;
        for (const auto &[key, v] : exchange.form().queryItems())
            fields.append(key);
        QStringList expectedFields{"client_id", "grant_type", "code", "code_verifier", "redirect_uri"};
        // The secret belongs directly after client_id, since the field order is compared too.
        if (google)
            expectedFields.insert(1, QStringLiteral("client_secret"));
        QCOMPARE(fields, expectedFields);
        QCOMPARE(exchange.formValue(QStringLiteral("grant_type")), QStringLiteral("authorization_code"));
        // The redirect carried "4%2F0A%2Bb+c": %2F is a slash, %2B a plus and the bare plus a
        // space. The code must be decoded once and encoded again for the form, or it would arrive
        // changed.
        QCOMPARE(exchange.formValue(QStringLiteral("code")), QStringLiteral("4/0A+b c"));
        // OAuth requires the same redirect address in both steps, port included, so it is compared
        // with the one sent to the browser.
        QCOMPARE(exchange.formValue(QStringLiteral("redirect_uri")), value(query, "redirect_uri"));
        const QString verifier = exchange.formValue(QStringLiteral("code_verifier"));
        // 32 random bytes are 256 bits, which take 43 characters of unpadded base64url.
        QCOMPARE(verifier.size(), 43);
        // Hashing the verifier again must give the challenge sent earlier; this ties the exchange
        // to the same sign-in.
        QCOMPARE(oauth::codeChallenge(verifier), value(query, "code_challenge"));
        if (google)
            QCOMPARE(exchange.formValue(QStringLiteral("client_secret")), QStringLiteral("gizli"));

        // The outcome; nothing is stored by the sign-in itself.
        QCOMPARE(result.tokens.access, QStringLiteral("at-1"));
        QCOMPARE(result.tokens.refresh, QStringLiteral("rt-1"));
        // The fixture's clock does not move, so the expiry can be compared exactly.
        QCOMPARE(result.tokens.expires, kStart + 3'600'000);
        QCOMPARE(result.email, email);
        QCOMPARE(result.name, name);
        // The client secret written above starts with "oauth." and a dot, so the prefix with a
        // colon does not match it.
        for (const QString &key : f.ownStore.entries().keys())
            QVERIFY(!key.startsWith(QLatin1String("oauth:")));
        checkNothingListens(redirect.port());
    }

    // Where the address comes from: "email", else "preferred_username"; never the hint.
    void addressOfTheAccount_data()
    {
        QTest::addColumn<QString>("claims");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("email"); // '' when the sign-in must fail
        QTest::newRow("email wins") << QStringLiteral(R"({"email":"a@x.example","preferred_username":"b@x.example"})")
                                    << QStringLiteral("c@x.example") << QStringLiteral("a@x.example");
        // An "email" of blanks counts as absent, so the second claim is used, in lower case.
        QTest::newRow("blank email") << QStringLiteral(R"({"email":"  ","preferred_username":"B@x.example"})")
                                     << QString() << QStringLiteral("b@x.example");
        // A well-formed hint still does not help: the sign-in fails when the token names no
        // address.
        QTest::newRow("only a hint") << QStringLiteral(R"({"name":"Ad"})") << QStringLiteral(" C@X.example ") << QString();
        QTest::newRow("no ID token, a hint") << QString() << QStringLiteral("d@x.example") << QString();
        QTest::newRow("nothing") << QStringLiteral(R"({"name":"Ad"})") << QString() << QString();
        // Text without an @ is not taken as an address and ends in the same message as no claim at
        // all.
        QTest::newRow("no @") << QStringLiteral(R"({"email":"kullanici"})") << QString() << QString();
    }

    void addressOfTheAccount()
    {
        QFETCH(QString, claims);
        QFETCH(QString, hint);
        QFETCH(QString, email);
        Fixture f;
        f.tokenServer.setFallback([&](const FakeRequest &) {
            // An empty column becomes a null Json, so the answer carries no ID token. It is kept
            // apart from "{}", which would send a token without claims.
            return FakeResponse::json(tokenBody(claims.isEmpty() ? Json() : *json::parse(claims)));
        });
        ScriptedBrowser browser;
        browser.targets = {"/?code=kod&state={state}"};
        f.browser = browser.function();
        // The sign-in starts here and is consumed by exactly one of the two branches, since a task
        // can only be moved.
        auto signIn = f.oauth().signIn(f.config(AuthType::google), hint.isEmpty() ? std::nullopt : std::optional(hint));
        if (email.isEmpty()) {
            const auto failure = oauthFailure(std::move(signIn));
            QVERIFY(failure);
            QCOMPARE(failure->message(), QStringLiteral("Google hesabın e-posta adresini bildirmedi."));
        } else {
            QCOMPARE(wait(std::move(signIn)).email, email);
        }
        // Needed on the failing rows too: the visit points at the local browser and must be over
        // before that goes away.
        browser.finish();
        checkNothingListens(redirectPort(browser.opened));
    }

    // Every way the browser round trip or the exchange can fail: the message, the page the
    // browser got, no exchange unless a code came, and nothing left listening.
    void signInFails_data()
    {
        QTest::addColumn<QByteArrayList>("targets");
        QTest::addColumn<int>("tokenStatus");
        QTest::addColumn<QByteArray>("tokenBody");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("page"); // in the first page the browser got
        QTest::addColumn<int>("exchanges");
        // A body that would let the sign-in succeed. The rows with a provider error use it so that
        // only the error in the redirect can make them fail.
        const QByteArray good = tokenBody(Json{{"email", "a@x.example"}});
        // The description is shown on the page, with "%3Cb%3E" escaped to "&lt;b&gt;", while the
        // message for access_denied is a fixed text.
        QTest::newRow("consent denied, description escaped")
            << QByteArrayList{"/?error=access_denied&error_description=%3Cb%3EKullan%C4%B1c%C4%B1%3C%2Fb%3E+reddetti"
                              "&state={state}"}
            << 200 << good << QStringLiteral("İzin verilmedi. Hesabı bağlamak için izin ekranında \"İzin ver\"i seçin.")
            << QStringLiteral("&lt;b&gt;Kullanıcı&lt;/b&gt; reddetti") << 0;
        // Without a description, the error code itself stands in for it in both the message and
        // the page.
        QTest::newRow("other error, no description")
            << QByteArrayList{"/?error=invalid_scope&state={state}"} << 200 << good
            << QStringLiteral("Google oturum açmayı reddetti: invalid_scope") << QStringLiteral("invalid_scope") << 0;
        // The ampersand from "%26" stays plain in the message and is escaped only in the HTML
        // page.
        QTest::newRow("other error with description")
            << QByteArrayList{"/?error=server_error&error_description=Bir+sorun+%26+daha&state={state}"} << 200 << good
            << QStringLiteral("Google oturum açmayı reddetti: Bir sorun & daha")
            << QStringLiteral("Bir sorun &amp; daha") << 0;
        // The description hides two invisible direction controls, U+202E and U+2066, and a tab.
        // The controls vanish and the tab reads as a space, so "Bir sorun var" is left in both
        // places.
        QTest::newRow("controls in the provider's text")
            << QByteArrayList{"/?error=server_error&error_description=Bir%E2%80%AE+sorun%09var%E2%81%A6&state={state}"}
            << 200 << good << QStringLiteral("Google oturum açmayı reddetti: Bir sorun var") << QStringLiteral("Bir sorun var")
            << 0;
        // The browser still gets the success page here and in the next row: the page answers the
        // arrival of a code, not the result of the exchange.
        QTest::newRow("no refresh token")
            << QByteArrayList{"/?code=kod&state={state}"} << 200 << tokenBody(Json{{"email", "a@x.example"}}, false)
            << QStringLiteral("Google yenileme anahtarı vermedi; oturum kalıcı olamaz. Yeniden deneyin.")
            << QStringLiteral("Hesap bağlandı") << 1;
        QTest::newRow("code refused") << QByteArrayList{"/?code=kod&state={state}"} << 400
                                      << QByteArray(R"({"error":"invalid_grant"})")
                                      << QStringLiteral("Google oturumunun süresi doldu ya da izin geri alındı. "
                                                        "Hesabı yeniden bağlayın.")
                                      << QStringLiteral("Hesap bağlandı") << 1;
    }

    void signInFails()
    {
        QFETCH(QByteArrayList, targets);
        QFETCH(int, tokenStatus);
        QFETCH(QByteArray, tokenBody);
        QFETCH(QString, message);
        QFETCH(QString, page);
        QFETCH(int, exchanges);
        Fixture f;
        // Within this test tokenBody is the fetched column and hides the helper of the same name.
        f.tokenServer.setFallback([&](const FakeRequest &) { return FakeResponse::json(tokenBody, tokenStatus); });
        ScriptedBrowser browser;
        browser.targets = targets;
        f.browser = browser.function();

        const auto failure = oauthFailure(f.oauth().signIn(f.config(AuthType::google)));
        const QList<QByteArray> answers = browser.finish();
        QVERIFY(failure);
        QCOMPARE(failure->message(), message);
        // value(0) gives an empty array when the browser got nothing, so the test fails with a
        // message instead of stopping on a bad index. A refusal is also served with status 200.
        QVERIFY(answers.value(0).startsWith("HTTP/1.1 200"));
        QVERIFY2(QString::fromUtf8(answers.value(0)).contains(page), answers.value(0).constData());
        QCOMPARE(f.tokenRequests().size(), exchanges);
        checkNothingListens(redirectPort(browser.opened));
    }

    void blankClientIdFailsBeforeAnything_data()
    {
        QTest::addColumn<int>("auth");
        QTest::addColumn<QString>("message");
        QTest::newRow("google") << int(AuthType::google)
                                << QStringLiteral(
                                       "Google ile oturum açma için uygulama kaydı (istemci kimliği) tanımlı "
                                       "değil. Ayarlar › Hesap bağlantıları bölümünden girin.");
        QTest::newRow("microsoft") << int(AuthType::microsoft)
                                   << QStringLiteral("Microsoft ile oturum açma için uygulama kaydı (istemci kimliği) "
                                                     "tanımlı değil. Ayarlar › Hesap bağlantıları bölümünden girin.");
    }

    void blankClientIdFailsBeforeAnything()
    {
        QFETCH(int, auth);
        QFETCH(QString, message);
        Fixture f;
        // Both rows replace the ids the fixture stored: one with blanks only, the other with no
        // value.
        f.db->setSetting(QStringLiteral("oauth.google.client_id"), QStringLiteral(" \t"));
        f.db->setSetting(QStringLiteral("oauth.microsoft.client_id"), std::nullopt);
        const auto failure = oauthFailure(f.oauth().signIn(f.config(AuthType(auth))));
        QVERIFY(failure);
        QCOMPARE(failure->message(), message);
        // No browser call and no token request show that the id is checked before the sign-in does
        // anything visible.
        QCOMPARE(f.browserCalls, 0);
        QCOMPARE(f.tokenRequests().size(), 0);
    }

    void browserThatCannotOpen()
    {
        Fixture f;
        QUrl opened;
        f.browser = [&](QUrl url) {
            // Kept although the browser fails, because the port is needed afterwards to prove that
            // the listener was closed.
            opened = url;
            return false;
        };
        const auto failure = oauthFailure(f.oauth().signIn(f.config(AuthType::google)));
        QVERIFY(failure);
        QCOMPARE(failure->message(), QStringLiteral("Tarayıcı açılamadı."));
        checkNothingListens(redirectPort(opened));
    }

    // Nobody comes back in time: the time-out ends the sign-in and drops a connection the
    // browser opened and never used.
    void signInTimesOut()
    {
        Fixture f;
        // Must be set before the first oauth() call, which builds the service with a copy of the
        // time-outs.
        f.timeouts.signIn = 400ms;
        QTcpSocket idle;
        QUrl opened;
        f.browser = [&](QUrl url) {
            opened = url;
            // This only starts the connection; it completes while the sign-in waits. No request is
            // ever written on it.
            idle.connectToHost(QHostAddress::LocalHost, redirectPort(url));
            return true;
        };
        const auto failure = oauthFailure(f.oauth().signIn(f.config(AuthType::google)));
        QVERIFY(failure);
        QCOMPARE(failure->message(), QStringLiteral("Oturum açma zaman aşımına uğradı. Yeniden deneyin."));
        // The socket notices the close only while events are processed, so its state is polled
        // rather than read once.
        QTRY_COMPARE_WITH_TIMEOUT(idle.state(), QAbstractSocket::UnconnectedState, 5000);
        checkNothingListens(redirectPort(opened));
        QCOMPARE(f.tokenRequests().size(), 0);
    }

    // Only the first outcome of this sign-in counts; a request of another state is none; every
    // request still gets its page.
    void listenerDeliversTheFirstOutcome()
    {
        // Drives the listener directly, without the service: "S" is the state it accepts.
        OAuthRedirectListener listener(QStringLiteral("S"), QStringLiteral("Google"), 5s);
        QVERIFY(listener.listen());
        // The spy is attached before the first request so that no signal is missed.
        QSignalSpy finished(&listener, &OAuthRedirectListener::finished);
        const QString host = QStringLiteral("127.0.0.1");
        const QByteArray wrong = wait(rawExchange(host, listener.port(), {get("/?error=access_denied&state=T")}));
        QVERIFY(wrong.contains("state"));
        QVERIFY(!listener.outcome());
        const QByteArray valid = wait(rawExchange(host, listener.port(), {get("/?code=c&state=S")}));
        // The denial comes after the code was accepted: its sender gets the failure page, but the
        // stored outcome must not change.
        const QByteArray denied = wait(rawExchange(host, listener.port(), {get("/?error=access_denied&state=S")}));
        QVERIFY(valid.contains(QStringLiteral("Hesap bağlandı").toUtf8()));
        QVERIFY(denied.contains(QStringLiteral("Bağlantı tamamlanamadı").toUtf8()));
        // Three requests were answered, yet the signal came once.
        QCOMPARE(finished.size(), 1);
        QVERIFY(listener.outcome());
        QCOMPARE(listener.outcome()->code, QStringLiteral("c"));
        QVERIFY(!listener.outcome()->failure);
        listener.close();
        QVERIFY(!listener.isListening());
    }

    // Connections held open at the cap cannot keep the browser's redirect out: the oldest idle
    // one makes room.
    void redirectGetsThroughIdleConnections()
    {
        // A minute is far longer than the test's own waits, so an idle time-out cannot be what
        // frees a place.
        OAuthRedirectListener listener(QStringLiteral("S"), QStringLiteral("Google"), 60s);
        QVERIFY(listener.listen());
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        for (int i = 0; i < oauth_constants::kMaxOpenConnections; ++i) {
            // Sockets can be neither copied nor moved, so the vector holds pointers to them.
            idle.push_back(std::make_unique<QTcpSocket>());
            idle.back()->connectToHost(QHostAddress::LocalHost, listener.port());
            QVERIFY(idle.back()->waitForConnected(5000));
        }
        const QByteArray answer = wait(rawExchange(QStringLiteral("127.0.0.1"), listener.port(), {get("/?code=c&state=S")}));
        QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.constData());
        QVERIFY(listener.outcome());
        QCOMPARE(listener.outcome()->code, QStringLiteral("c"));
        // The sockets were opened in order, so the front one is the oldest and the one that must
        // have been closed.
        QTRY_COMPARE_WITH_TIMEOUT(idle.front()->state(), QAbstractSocket::UnconnectedState, 5000);
    }

    // A request that arrives in pieces is read whole; one whose head never ends within the cap
    // is refused and closed; the listener goes on; IPv6 loopback is served as well.
    void listenerReadsRequestsSafely()
    {
        OAuthRedirectListener listener(QStringLiteral("S"), QStringLiteral("Google"), 5s);
        QVERIFY(listener.listen());
        const QString v4 = QStringLiteral("127.0.0.1");

        // More than 20 KiB without a line end, so the head is still incomplete when it passes the
        // cap.
        const QByteArray huge = "GET /?x=" + QByteArray(20 * 1024, 'a');
        const QByteArray refused = wait(rawExchange(v4, listener.port(), {huge}));
        QVERIFY(refused.startsWith("HTTP/1.1 431"));
        QVERIFY(!listener.outcome());

        const QByteArray request = get("/?state=S&code=parca+parca");
        // The cuts fall in awkward places: after "GET /?state=" (12 bytes), then after
        // "S&code=parca+parca H" (20 bytes), inside the protocol name. Where IPv6 loopback is
        // unavailable, the same pieces go over IPv4.
        const QByteArray answer = wait(rawExchange(ipv6LoopbackWorks() ? QStringLiteral("::1") : v4, listener.port(),
                                                   {request.left(12), request.mid(12, 20), request.mid(32)}));
        QVERIFY(answer.startsWith("HTTP/1.1 200"));
        QVERIFY(listener.outcome());
        QCOMPARE(listener.outcome()->code, QStringLiteral("parca parca"));
        QVERIFY(!listener.outcome()->failure);
    }

    void listenerDropsIdleConnections()
    {
        OAuthRedirectListener listener(QStringLiteral("S"), QStringLiteral("Google"), 200ms);
        QVERIFY(listener.listen());
        QTcpSocket idle;
        idle.connectToHost(QHostAddress::LocalHost, listener.port());
        QVERIFY(idle.waitForConnected(2000));
        // The request line alone would be a valid redirect. As the blank line never comes, it must
        // not count as an outcome when the 200 ms run out.
        idle.write("GET /?code=c&state=S HTTP/1.1\r\n"); // the head never ends
        QTRY_COMPARE_WITH_TIMEOUT(idle.state(), QAbstractSocket::UnconnectedState, 5000);
        QVERIFY(!listener.outcome());
        // Dropping one connection must leave the listener open for the real redirect.
        QVERIFY(listener.isListening());
    }
};

// Runs the tests with a QCoreApplication, which gives the sockets and timers an event loop without
// needing a display.
QTEST_GUILESS_MAIN(TestOAuthSignIn)
#include "test_oauth_sign_in.moc"
