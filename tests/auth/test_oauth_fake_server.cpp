// The fake HTTP(S) peer that the tests of every HTTP client rely on: routing, the request log,
// keep-alive, delays, dropped connections and TLS with the test CA.
#include "support/fake_http_server.h"
#include "support/test_tls.h"
#include "support/wait.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <qcoro/qcoronetworkreply.h>

namespace {

// A copy of what the checks need from a reply, so it stays usable after the reply is gone. An HTTP
// error such as 404 still carries its status, while a request that got no response leaves status
// at 0.
struct Answer {
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray contentType;
};

// Starts the request, suspends until the reply finishes, then copies the result out. The caller
// keeps nam alive until the task is done, because the reply belongs to it.
QCoro::Task<Answer> send(QNetworkAccessManager *nam, QByteArray method, QUrl url, QByteArray body)
{
    QNetworkRequest request(url);
    request.setRawHeader("X-Probe", "Değer");
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    QNetworkReply *reply = nam->sendCustomRequest(request, method, body);
    co_await reply;
    Answer a;
    // With no response the attribute is an invalid QVariant, which toInt() turns into 0; the
    // dropped-connection check relies on that.
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    a.body = reply->readAll();
    a.error = reply->error();
    a.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    // The coroutine can resume from inside the reply's own finished signal, so the reply must not
    // be deleted directly here.
    reply->deleteLater();
    co_return a;
}

} // namespace

class TestOAuthFakeServer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test; without the CA in place the https requests would fail in
    // the handshake.
    void initTestCase() { testtls::trustTestCa(); }

    void routesLogsAndFallsBack_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::newRow("https") << true;
        QTest::newRow("http") << false;
    }

    void routesLogsAndFallsBack()
    {
        QFETCH(bool, tls);
        FakeHttpServer server(tls ? FakeHttpServer::Tls::on : FakeHttpServer::Tls::off);
        QCOMPARE(server.baseUrl().scheme(), tls ? QStringLiteral("https") : QStringLiteral("http"));
        // The route is given as decoded text, although the client sends the space and ş
        // percent-encoded. Status 201 shows that the handler's own code reaches the client.
        server.route("POST", QStringLiteral("/yol ş"), [](const FakeRequest &r) {
            return FakeResponse::json("{\"echo\":\"" + r.formValue(QStringLiteral("a")).toUtf8() + "\"}", 201);
        });
        QNetworkAccessManager nam;

        QUrl url = server.baseUrl();
        url.setPath(QStringLiteral("/yol ş"));
        url.setQuery(QStringLiteral("x=1%2B2&y=%C3%A7"));
        // In the form, '+' becomes a space and %2B a plus, so a=b+c%2Bd is echoed as "b c+d".
        const Answer posted = wait(send(&nam, "POST", url, "a=b+c%2Bd&z="));
        QCOMPARE(posted.error, QNetworkReply::NoError);
        QCOMPARE(posted.status, 201);
        QCOMPARE(posted.contentType, QByteArray("application/json"));
        QCOMPARE(posted.body, QByteArray("{\"echo\":\"b c+d\"}"));

        QUrl other = server.baseUrl();
        other.setPath(QStringLiteral("/yok"));
        const Answer missing = wait(send(&nam, "GET", other, {}));
        // Only the status is compared, since Qt also reports a 404 as a network error.
        QCOMPARE(missing.status, 404);

        // A copy in order of arrival, which includes the request that matched no route.
        const QList<FakeRequest> log = server.requests();
        QCOMPARE(log.size(), 2);
        QCOMPARE(log[0].method, QByteArray("POST"));
        QCOMPARE(log[0].path, QStringLiteral("/yol ş"));
        QCOMPARE(log[0].queryValue(QStringLiteral("x")), QStringLiteral("1+2"));
        QCOMPARE(log[0].queryValue(QStringLiteral("y")), QStringLiteral("ç"));
        QCOMPARE(log[0].headers.value("x-probe"), QByteArray("Değer"));
        QCOMPARE(log[0].body, QByteArray("a=b+c%2Bd&z="));
        QCOMPARE(log[1].method, QByteArray("GET"));
        QVERIFY(log[1].body.isEmpty());
        server.clearRequests();
        QVERIFY(server.requests().isEmpty());
    }

    // The client reuses its connection; a delayed answer holds the request after it on the same
    // connection, and a dropped one ends as a network failure without an answer.
    void keepAliveDelayAndDrop()
    {
        FakeHttpServer server;
        int served = 0;
        server.setFallback([&](const FakeRequest &r) {
            ++served;
            FakeResponse response = FakeResponse::text(r.path.toUtf8());
            if (r.path == QLatin1String("/slow"))
                response.delayMs = 300;
            if (r.path == QLatin1String("/drop"))
                response.drop = true;
            return response;
        });
        QNetworkAccessManager nam;
        auto url = [&](const QString &path) {
            QUrl u = server.baseUrl();
            u.setPath(path);
            return u;
        };
        for (int i = 0; i < 3; ++i)
            QCOMPARE(wait(send(&nam, "GET", url(QStringLiteral("/a")), {})).body, QByteArray("/a"));

        QElapsedTimer clock;
        clock.start();
        const Answer slow = wait(send(&nam, "GET", url(QStringLiteral("/slow")), {}));
        QCOMPARE(slow.body, QByteArray("/slow"));
        // The answer is held for 300 ms, so 250 leaves 50 ms for timer inaccuracy. There is no
        // upper bound that a slow machine could exceed.
        QVERIFY(clock.elapsed() >= 250);

        const Answer dropped = wait(send(&nam, "GET", url(QStringLiteral("/drop")), {}));
        QVERIFY(dropped.error != QNetworkReply::NoError);
        QCOMPARE(dropped.status, 0);
        // The same manager must recover from the drop and get a normal answer again.
        QCOMPARE(wait(send(&nam, "GET", url(QStringLiteral("/b")), {})).body, QByteArray("/b"));
        // Three /a plus /slow, /drop and /b make six. The count may be higher, because Qt can
        // resend a request whose reused connection closed before any answer.
        QVERIFY(served >= 6);
    }
};

QTEST_GUILESS_MAIN(TestOAuthFakeServer)
#include "test_oauth_fake_server.moc"
