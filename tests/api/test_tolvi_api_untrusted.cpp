// A server whose certificate the client does not trust: this program never trusts the test CA.
#include "core/json.h"
#include "test_tolvi_api_fixture.h"

using namespace apitest;

class TestTolviApiUntrusted : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void untrustedCertificateIsATlsFailure()
    {
        FakeHttpServer server;
        server.setFallback([](const FakeRequest &) { return FakeResponse::json(R"({"email":"a@b.c"})"); });
        TolviApi api(optionsFor(server));

        const auto read = apiFailure(api.me(QStringLiteral("secret")));
        QVERIFY(read);
        QCOMPARE(read->status(), 0);
        QCOMPARE(read->code(), QStringLiteral("tls"));
        QCOMPARE(read->message(), QStringLiteral("Güvenli bağlantı kurulamadı."));
        const auto write = apiFailure(api.post(QStringLiteral("secret"), QStringLiteral("/send"), Json::object()));
        QVERIFY(write);
        QCOMPARE(write->code(), QStringLiteral("tls"));

        // Nothing reached the server, and a TLS failure neither retries nor replaces the pool.
        QVERIFY(server.requests().isEmpty());
        QCOMPARE(api.poolGeneration(), quint64(0));
    }
};

QTEST_GUILESS_MAIN(TestTolviApiUntrusted)
#include "test_tolvi_api_untrusted.moc"
