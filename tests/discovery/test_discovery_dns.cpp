// Classifying an address by its mail exchangers, and DNS over HTTPS against local resolvers.
#include "core/failure.h"
#include "discovery/account_discovery.h"
#include "discovery/discovery_config.h"
#include "support/fake_http_server.h"
#include "support/test_tls.h"
#include "support/wait.h"

#include <QTest>
#include <QTimer>
#include <memory>
#include <qcoro/qcorotimer.h>

namespace {

// Answers by "TYPE name"; a key without an answer is an empty answer, "!" a failing lookup.
struct FakeDns {
    // Keyed like "MX firma.com.tr", with one list item for each record.
    QHash<QString, QStringList> answers;
    // Lookups in the order they were started, so a test can check both which names were asked and
    // which were not.
    QStringList calls;
};

// The parameters are taken by value because the coroutine outlives the call that starts it:
// references could dangle after the first suspension. The shared pointer keeps the fake alive for
// the same time.
QCoro::Task<QStringList> fakeLookup(std::shared_ptr<FakeDns> dns, QString name, QString type)
{
    const QString key = type + QLatin1Char(' ') + name;
    // Recorded before the suspension and before a possible throw, so failing lookups are counted
    // as well.
    dns->calls << key;
    QTimer tick; // answer later, as a real lookup does
    // A zero timeout fires on the next pass of the event loop, so the caller really is suspended
    // although no time is lost.
    tick.start(0);
    co_await tick;
    const QStringList answer = dns->answers.value(key);
    if (answer == QStringList{QStringLiteral("!")})
        throw Failure(QStringLiteral("DNS sorgusu yanıtsız: test"));
    co_return answer;
}

// Entries "TYPE name = data" (one record each) or "TYPE name = !" (a failing lookup).
std::shared_ptr<FakeDns> dnsOf(const QStringList &entries)
{
    auto dns = std::make_shared<FakeDns>();
    for (const QString &entry : entries) {
        // Splits at the first " = ", which is three characters long. Entries with the same key add
        // up to one answer in the order given; "MX firma.com.tr =  " yields a record that is a
        // single blank.
        const qsizetype eq = entry.indexOf(QLatin1String(" = "));
        dns->answers[entry.left(eq)] << entry.mid(eq + 3);
    }
    return dns;
}

QString service() { return QString(discovery_config::kTolviMailHost); }
// Uses the third configured address, so the list must have at least three entries. Rows using it
// show that a match is not limited to the first one.
QString serviceAddress() { return QString(discovery_config::kTolviServerAddresses[2]); }

// Replaces just the path; scheme, host and port stay those of the running server.
QUrl resolverUrl(const FakeHttpServer &server, const QString &path)
{
    QUrl url = server.baseUrl();
    url.setPath(path);
    return url;
}

} // namespace

// The first test drives AccountDiscovery with the in-memory lookup above, so it needs no network.
// The others run the real dohLookup() against local servers that count their requests.
class TestDiscoveryDns : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before all tests. The lookups go over HTTPS, so the certificate authority of the
    // test servers must be trusted before the first one.
    void initTestCase() { testtls::trustTestCa(); }

    void classify_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QStringList>("dns");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("calls");

        QTest::newRow("consumer gmail, no lookup") << "ali@gmail.com" << QStringList() << "gmail" << QStringList();
        QTest::newRow("consumer outlook, no lookup")
            << "ali@hotmail.com.tr" << QStringList() << "microsoft" << QStringList();
        QTest::newRow("consumer yandex, no lookup") << "ali@ya.ru" << QStringList() << "yandex" << QStringList();
        // After trimming, nothing is left behind the "@", so there is no name to ask for.
        QTest::newRow("no domain, no lookup") << "ali@ " << QStringList() << "unknown" << QStringList();

        // The address has a leading blank and capitals, yet the lookup must use "firma.com.tr".
        // The exchanger must match in spite of its capitals and closing dot.
        QTest::newRow("MX is the service host")
            << " Ali@Firma.COM.tr" << QStringList{"MX firma.com.tr = 10 " + service().toUpper() + "."} << "tolvi"
            << QStringList{"MX firma.com.tr"};
        // The Google host is listed first and has the lower preference number, but a service host
        // anywhere in the answer decides.
        QTest::newRow("service host wins over an earlier Google host")
            << "ali@firma.com.tr"
            << QStringList{"MX firma.com.tr = 1 aspmx.l.google.com.", "MX firma.com.tr = 5 " + service() + "."}
            << "tolvi" << QStringList{"MX firma.com.tr"};
        QTest::newRow("Google Workspace")
            << "ali@firma.com.tr" << QStringList{"MX firma.com.tr = 1 ASPMX.L.GOOGLE.COM."} << "gmail"
            << QStringList{"MX firma.com.tr"};
        QTest::newRow("Microsoft 365 before Yandex")
            << "ali@firma.com.tr"
            << QStringList{"MX firma.com.tr = 10 mx.yandex.net.",
                           "MX firma.com.tr = 0 firma-com-tr.mail.protection.outlook.com."}
            << "microsoft" << QStringList{"MX firma.com.tr"};
        QTest::newRow("Yandex 360") << "ali@firma.com.tr" << QStringList{"MX firma.com.tr = 10 mx.yandex.net"}
                                    << "yandex" << QStringList{"MX firma.com.tr"};

        // The host name itself matches no provider, so a second step resolves it and compares the
        // address. The expected calls show that A lookups follow the MX lookup.
        QTest::newRow("MX host resolves to a service address")
            << "ali@firma.com.tr"
            << QStringList{"MX firma.com.tr = 10 mx.firma.com.tr.", "A mx.firma.com.tr = " + serviceAddress()}
            << "tolvi" << QStringList{"MX firma.com.tr", "A mx.firma.com.tr"};
        // "mx.notgoogle.com" ends in the letters "google.com" but not at a dot, so it must not
        // count as Google. It resolves to a foreign address, which makes the kind "other".
        QTest::newRow("look-alike suffix resolves elsewhere")
            << "ali@firma.com.tr"
            << QStringList{"MX firma.com.tr = 10 mx.notgoogle.com.", "A mx.notgoogle.com = 93.184.216.34"}
            << "other" << QStringList{"MX firma.com.tr", "A mx.notgoogle.com"};
        // mx1 throws, mx2 has no records, and mx3 has two addresses of which only the second
        // belongs to the service. The search has to get past all of them to find it.
        QTest::newRow("failing and empty A lookups are skipped")
            << "ali@firma.com.tr"
            << QStringList{"MX firma.com.tr = 10 mx1.firma.com.tr.", "MX firma.com.tr = 20 mx2.firma.com.tr.",
                           "MX firma.com.tr = 30 mx3.firma.com.tr.", "A mx1.firma.com.tr = !",
                           "A mx3.firma.com.tr = 93.184.216.34", "A mx3.firma.com.tr = " + serviceAddress()}
            << "tolvi" << QStringList{"MX firma.com.tr", "A mx1.firma.com.tr", "A mx2.firma.com.tr", "A mx3.firma.com.tr"};
        QTest::newRow("no MX records") << "ali@firma.com.tr" << QStringList() << "unknown"
                                       << QStringList{"MX firma.com.tr"};
        // "0 ." leaves an empty host once the closing dot is gone, and the blank record has none
        // either. No A lookup may follow.
        QTest::newRow("MX answer without host")
            << "ali@firma.com.tr" << QStringList{"MX firma.com.tr = 0 .", "MX firma.com.tr =  "} << "unknown"
            << QStringList{"MX firma.com.tr"};
        // The exception of the lookup must not reach the caller; it turns into "unknown".
        QTest::newRow("MX lookup fails") << "ali@firma.com.tr" << QStringList{"MX firma.com.tr = !"} << "unknown"
                                         << QStringList{"MX firma.com.tr"};
        // "other" needs at least one address that was found. With one failure and one empty answer
        // nothing is known, so the kind is "unknown".
        QTest::newRow("MX hosts do not resolve")
            << "ali@firma.com.tr"
            << QStringList{"MX firma.com.tr = 10 mx1.firma.com.tr.", "MX firma.com.tr = 20 mx2.firma.com.tr.",
                           "A mx1.firma.com.tr = !"}
            << "unknown" << QStringList{"MX firma.com.tr", "A mx1.firma.com.tr", "A mx2.firma.com.tr"};

        // Only e, the fifth host, would lead to the service address. Since a to d resolve to
        // nothing and e is never asked, the result is "unknown" instead of "tolvi".
        QStringList five{"MX firma.com.tr = 10 a.firma.com.tr.", "MX firma.com.tr = 10 b.firma.com.tr.",
                         "MX firma.com.tr = 10 c.firma.com.tr.", "MX firma.com.tr = 10 d.firma.com.tr.",
                         "MX firma.com.tr = 10 e.firma.com.tr.", "A e.firma.com.tr = " + serviceAddress()};
        QTest::newRow("only the first four MX hosts are resolved")
            << "ali@firma.com.tr" << five << "unknown"
            << QStringList{"MX firma.com.tr", "A a.firma.com.tr", "A b.firma.com.tr", "A c.firma.com.tr",
                           "A d.firma.com.tr"};
    }

    void classify()
    {
        QFETCH(QString, email);
        QFETCH(QStringList, dns);
        QFETCH(QString, kind);
        QFETCH(QStringList, calls);
        const std::shared_ptr<FakeDns> fake = dnsOf(dns);
        auto discovery = std::make_unique<AccountDiscovery>(
            [fake](QString name, QString type) { return fakeLookup(fake, std::move(name), std::move(type)); });
        QCoro::Task<DiscoveryResult> task = discovery->classify(email);
        // The task has run up to its first suspension, and destroying the object also destroys the
        // lookup function stored from the lambda above. Whatever the rest of the classification
        // needs must therefore belong to the task itself.
        discovery.reset(); // the classification must not need its starter any more
        QCOMPARE(enumName(wait(std::move(task)).kind), kind);
        // Compares the whole list, so an extra, missing or reordered lookup fails the row. It is
        // read after wait(), when no more lookups can be added.
        QCOMPARE(fake->calls, calls);
    }

    void dohFallsBackToTheSecondResolver_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<bool>("drop");
        // Left empty where the failure text is not checked; such rows skip the second half of the
        // test.
        QTest::addColumn<QString>("note"); // of the first resolver, as the failure text shows it
        QTest::newRow("HTTP 500") << 500 << QByteArray("{}") << 0 << false << "HTTP 500";
        QTest::newRow("server failure") << 200 << QByteArray(R"({"Status":2})") << 0 << false << "DNS durum 2";
        QTest::newRow("refused") << 200 << QByteArray(R"({"Status":5,"Answer":[]})") << 0 << false << "DNS durum 5";
        // A reply without a status is treated like status 2, a failure, even though its answer
        // list is valid.
        QTest::newRow("no status") << 200 << QByteArray(R"({"Answer":[]})") << 0 << false << "DNS durum 2";
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << 0 << false << "";
        QTest::newRow("JSON array") << 200 << QByteArray("[0]") << 0 << false << "";
        QTest::newRow("dropped") << 200 << QByteArray() << 0 << true << "";
        // The reply would be a good one, but it comes after 3000 ms while the test allows 500.
        QTest::newRow("times out") << 200 << QByteArray(R"({"Status":0})") << 3000 << false << "";
    }

    void dohFallsBackToTheSecondResolver()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, delayMs);
        QFETCH(bool, drop);
        QFETCH(QString, note);

        FakeHttpServer first;
        // Captures by value, so the handler holds its own copies of the row's columns.
        first.route("GET", QStringLiteral("/dns-query"), [=](const FakeRequest &) {
            FakeResponse r = FakeResponse::text(body, status, "application/dns-json");
            r.delayMs = delayMs;
            r.drop = drop;
            return r;
        });
        FakeHttpServer second;
        // The type 46 record between the two MX records must be filtered out, and the remaining
        // two must keep their order.
        second.route("GET", QStringLiteral("/resolve"), [](const FakeRequest &) {
            return FakeResponse::json(R"({"Status":0,"Answer":[
                {"name":"firma.com.tr.","type":15,"TTL":300,"data":"10 mx1.firma.com.tr."},
                {"name":"firma.com.tr.","type":46,"TTL":300,"data":"MX 8 2 300 ..."},
                {"name":"firma.com.tr.","type":15,"TTL":300,"data":"20 mx2.firma.com.tr."}]})");
        });
        DohResolvers resolvers;
        // The order of this list is the order in which the resolvers are asked.
        resolvers.urls = {resolverUrl(first, QStringLiteral("/dns-query")), resolverUrl(second, QStringLiteral("/resolve"))};
        // Must stay well below the 3000 ms delay of the slow row. The second resolver still
        // answers after the first has used up this time, so the limit is not shared between them.
        resolvers.timeout = std::chrono::milliseconds(500);

        const QStringList answer = wait(dohLookup(QStringLiteral("firma.com.tr"), QStringLiteral("MX"), resolvers));
        QCOMPARE(answer, QStringList({"10 mx1.firma.com.tr.", "20 mx2.firma.com.tr."}));

        // Each resolver was asked, in order, with the query in the documented form. (The
        // network layer itself re-sends a GET whose connection was dropped.)
        QVERIFY(!first.requests().isEmpty());
        if (!drop)
            QCOMPARE(first.requests().size(), 1);
        QCOMPARE(second.requests().size(), 1);
        for (const FakeRequest &r : {first.requests()[0], second.requests()[0]}) {
            QCOMPARE(r.queryValue(QStringLiteral("name")), QStringLiteral("firma.com.tr"));
            QCOMPARE(r.queryValue(QStringLiteral("type")), QStringLiteral("MX"));
            QCOMPARE(r.headers.value("accept"), QByteArray("application/dns-json"));
        }

        // When the second resolver fails as well, the failure carries the last note.
        if (!note.isEmpty()) {
            // Lists the failing server twice, so the last note is the one of this row whichever
            // attempt supplies it.
            DohResolvers same;
            same.urls = {resolverUrl(first, QStringLiteral("/dns-query")), resolverUrl(first, QStringLiteral("/dns-query"))};
            same.timeout = resolvers.timeout;
            try {
                wait(dohLookup(QStringLiteral("firma.com.tr"), QStringLiteral("MX"), same));
                // Reached only when the lookup returns instead of throwing.
                QFAIL("no failure");
            } catch (const Failure &f) {
                QCOMPARE(f.message(), QStringLiteral("DNS sorgusu yanıtsız: ") + note);
            }
        }
    }

    // The two resolvers fail in different ways, a timeout and then a 404. The message must name
    // the 404, the last failure, and the request counts show that each was asked exactly once.
    void dohFailsWhenNoResolverAnswers()
    {
        FakeHttpServer first;
        first.route("GET", QStringLiteral("/dns-query"), [](const FakeRequest &) {
            FakeResponse r = FakeResponse::json(R"({"Status":0})");
            r.delayMs = 3000;
            return r;
        });
        FakeHttpServer second; // every path answers 404
        DohResolvers resolvers;
        resolvers.urls = {resolverUrl(first, QStringLiteral("/dns-query")), resolverUrl(second, QStringLiteral("/resolve"))};
        resolvers.timeout = std::chrono::milliseconds(300);
        try {
            wait(dohLookup(QStringLiteral("firma.com.tr"), QStringLiteral("A"), resolvers));
            QFAIL("no failure");
        } catch (const Failure &f) {
            QCOMPARE(f.message(), QStringLiteral("DNS sorgusu yanıtsız: HTTP 404"));
        }
        QCOMPARE(first.requests().size(), 1);
        QCOMPARE(second.requests().size(), 1);
    }

    // Covers replies that count as answers, including empty ones. They end the search, unlike the
    // failures in the fallback test.
    void dohAnswerKeepsOnlyTheAskedType_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("asked"); // the name as the resolver sees it
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("expected");
        // The CNAME (5) and AAAA (28) records are dropped and both A records (1) are returned in
        // order.
        QTest::newRow("A behind a CNAME")
            << "mx.firma.com.tr" << "mx.firma.com.tr" << "A"
            << QByteArray(R"({"Status":0,"Answer":[{"type":5,"data":"mx.hosting.net."},
                            {"type":1,"data":"93.184.216.34"},{"type":28,"data":"2001:db8::1"},
                            {"type":1,"data":"93.184.216.35"}]})")
            << QStringList{"93.184.216.34", "93.184.216.35"};
        // Status 3 means the name does not exist. That is a definite answer, so the result is an
        // empty list and not a failure, whereas statuses 2 and 5 pass the query on.
        QTest::newRow("no such name") << "yok.com.tr" << "yok.com.tr" << "MX"
                                      << QByteArray(R"({"Status":3,"Authority":[{"type":6}]})") << QStringList();
        // An object where a list is expected counts as no records, with no exception and no second
        // query.
        QTest::newRow("answer not a list") << "firma.com.tr" << "firma.com.tr" << "MX"
                                           << QByteArray(R"({"Status":0,"Answer":{"type":15}})") << QStringList();
        // The name is converted before it is sent, which the query received by the server shows.
        // The data in the reply comes back unchanged.
        QTest::newRow("international name in ASCII form")
            << QStringLiteral("şirket.com.tr") << "xn--irket-idb.com.tr" << "MX"
            << QByteArray(R"({"Status":0,"Answer":[{"type":15,"data":"10 mx.xn--irket-idb.com.tr."}]})")
            << QStringList{"10 mx.xn--irket-idb.com.tr."};
    }

    void dohAnswerKeepsOnlyTheAskedType()
    {
        QFETCH(QString, name);
        QFETCH(QString, asked);
        QFETCH(QString, type);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, expected);
        FakeHttpServer first;
        first.route("GET", QStringLiteral("/dns-query"), [=](const FakeRequest &) { return FakeResponse::json(body); });
        // Has no route on purpose: it is in the list only to prove that it is not asked.
        FakeHttpServer second;
        DohResolvers resolvers;
        resolvers.urls = {resolverUrl(first, QStringLiteral("/dns-query")), resolverUrl(second, QStringLiteral("/resolve"))};
        QCOMPARE(wait(dohLookup(name, type, resolvers)), expected);
        QCOMPARE(first.requests().size(), 1);
        QCOMPARE(first.requests()[0].queryValue(QStringLiteral("name")), asked);
        QCOMPARE(second.requests().size(), 0); // an answer, even an empty one, ends the search
    }

    void dohNeverAsksOverPlainHttp()
    {
        FakeHttpServer plain(FakeHttpServer::Tls::off);
        // Every path would give a valid empty answer, so a lookup that got through would succeed.
        // The expected Failure and the request count of 0 show that the http URL is refused before
        // anything is sent.
        plain.setFallback([](const FakeRequest &) { return FakeResponse::json(R"({"Status":0,"Answer":[]})"); });
        DohResolvers resolvers;
        resolvers.urls = {resolverUrl(plain, QStringLiteral("/dns-query"))};
        QVERIFY_THROWS_EXCEPTION(Failure, wait(dohLookup(QStringLiteral("firma.com.tr"), QStringLiteral("A"), resolvers)));
        QCOMPARE(plain.requests().size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestDiscoveryDns)
#include "test_discovery_dns.moc"
