// Finding IMAP and SMTP settings: the TLS probe against local listeners, and the whole
// search (conventional host, autoconfiguration documents, MX domain, ISP database, usual host
// names) against a local HTTPS peer that also plays the DNS resolver.
#include "mail/mail_service.h"
#include "support/fake_http_server.h"
#include "support/test_tls.h"
#include "support/wait.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <memory>
#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorotimer.h>

using namespace std::chrono_literals;

namespace {

// Tests the search for mail servers without leaving the machine. MailService::discover gets its
// DNS lookup, TLS probe and document addresses through DiscoveryEndpoints, and endpointsFor points
// them at one fake HTTPS peer and a recorded probe. A test first scripts the peer's answers, then
// runs the search, and compares the settings found as well as the order of requests and probes.
// The real probe, MailService::tlsReachable, is tested apart from that against listeners on
// localhost, and has to meet an untrusted certificate before the test CA is trusted for the
// process.
struct FakeProbe {
    QStringList open; // "host:port" that answer TLS
    // Each probe asked for, in order and whatever its answer, so a test can also prove that a
    // probe was not made.
    QStringList calls;
};

// Wraps the wait for a reply in a task, the form that wait() is given for the other asynchronous
// calls here.
QCoro::Task<> finished(QNetworkReply *reply)
{
    co_await reply;
}

// Host and port are taken by value because a coroutine outlives the full expression that called
// it; references could dangle after the first suspension.
QCoro::Task<bool> fakeProbe(std::shared_ptr<FakeProbe> probe, QString host, int port)
{
    const QString key = host + QLatin1Char(':') + QString::number(port);
    probe->calls << key;
    QTimer tick;
    // A zero timer makes the probe suspend and resume from the event loop, so the search meets an
    // answer that arrives later, as from a real socket.
    tick.start(0);
    co_await tick;
    co_return probe->open.contains(key);
}

// Returns the body for a document name used in the test rows; an unknown name gives an empty body.
QByteArray autoconfigDocument(const QString &name)
{
    // A page such as a catch-all web server returns for any path: the request succeeds, but the
    // body is no configuration.
    if (name == QLatin1String("html"))
        return "<!DOCTYPE html><html><body>Bu alan adı satılık</body></html>";
    const QByteArray head = "<?xml version=\"1.0\"?><clientConfig version=\"1.1\"><emailProvider id=\"x\">";
    const QByteArray tail = "</emailProvider></clientConfig>";
    // Builds one server element; the values go in unescaped, so they must not contain XML special
    // characters.
    const auto srv = [](const char *element, const char *type, const char *host, int port, const char *socket,
                        const char *user) {
        return QByteArray("<") + element + " type=\"" + type + "\"><hostname>" + host + "</hostname><port>"
               + QByteArray::number(port) + "</port><socketType>" + socket + "</socketType><username>" + user
               + "</username></" + element + ">";
    };
    if (name == QLatin1String("full"))
        return head + "<displayName>Firma Posta</displayName>"
               + srv("incomingServer", "imap", "imap.%EMAILDOMAIN%", 993, "SSL", "%EMAILLOCALPART%")
               + srv("outgoingServer", "smtp", "smtp.%EMAILDOMAIN%", 587, "STARTTLS", "%EMAILLOCALPART%") + tail;
    // Has no displayName, so the result must carry the general label "otomatik yapılandırma".
    if (name == QLatin1String("bare"))
        return head + srv("incomingServer", "imap", "imap.barindirma.net", 993, "SSL", "%EMAILADDRESS%")
               + srv("outgoingServer", "smtp", "smtp.barindirma.net", 465, "SSL", "%EMAILADDRESS%") + tail;
    if (name == QLatin1String("plain"))
        return head + "<displayName>Firma Posta</displayName>"
               + srv("incomingServer", "imap", "imap.firma.com.tr", 143, "plain", "%EMAILADDRESS%")
               + srv("outgoingServer", "smtp", "smtp.firma.com.tr", 25, "plain", "%EMAILADDRESS%") + tail;
    if (name == QLatin1String("nosmtp"))
        return head + srv("incomingServer", "imap", "imap.firma.com.tr", 993, "SSL", "%EMAILADDRESS%") + tail;
    return {};
}

// The peer: "/dns-query" answers from dns ("TYPE name = data", "TYPE name = !" for a server
// failure); any other path serves the named document of documents ("path = name"), else 404.
void script(FakeHttpServer &peer, QStringList dns, QStringList documents)
{
    // The lists are captured by value because the peer keeps calling this handler after script()
    // has returned.
    peer.setFallback([dns, documents](const FakeRequest &r) {
        if (r.path == QLatin1String("/dns-query")) {
            const QString key = r.queryValue(QStringLiteral("type")) + QLatin1Char(' ') + r.queryValue(QStringLiteral("name"));
            QByteArray answer;
            for (const QString &entry : dns) {
                // Comparing up to and including " = " stops a name that is only the beginning of
                // another from matching.
                if (!entry.startsWith(key + QLatin1String(" = ")))
                    continue;
                // Skips the key and the three characters of " = ", leaving for example "10
                // mx1.eu.barindirma.net.".
                const QString data = entry.mid(key.size() + 3);
                if (data == QLatin1String("!"))
                    return FakeResponse::json("{}", 500);
                // Several entries with the same key become several records of one answer, in list
                // order; 15 is the DNS type number of MX.
                answer += (answer.isEmpty() ? "" : ",") + QByteArray(R"({"type":15,"data":")") + data.toUtf8() + "\"}";
            }
            // A name without an entry gets a successful answer with no records, which differs from
            // the server failure made by "!".
            return FakeResponse::json(R"({"Status":0,"Answer":[)" + answer + "]}");
        }
        for (const QString &entry : documents) {
            if (entry.section(QLatin1String(" = "), 0, 0) == r.path) {
                const QString name = entry.section(QLatin1String(" = "), 1);
                return FakeResponse::text(autoconfigDocument(name), 200,
                                          name == QLatin1String("html") ? "text/html" : "application/xml");
            }
        }
        return FakeResponse::text("yok", 404);
    });
}

// Directs each kind of request to the same peer, so that its log shows the order across DNS,
// documents and database. A test may change single fields of the result before it starts the
// search.
DiscoveryEndpoints endpointsFor(const FakeHttpServer &peer, std::shared_ptr<FakeProbe> probe)
{
    const QString base = peer.baseUrl().toString();
    DohResolvers resolvers;
    resolvers.urls = {QUrl(base + QStringLiteral("/dns-query"))};
    resolvers.timeout = 2s;
    DiscoveryEndpoints endpoints;
    endpoints.lookup = [resolvers](QString name, QString type) {
        return dohLookup(std::move(name), std::move(type), resolvers);
    };
    // The shared pointer keeps the record alive for as long as the endpoints or a running probe
    // need it, while the test reads the same object afterwards.
    endpoints.probe = [probe](QString host, int port) { return fakeProbe(probe, std::move(host), port); };
    // %1 stands for the domain that the search fills in.
    endpoints.autoconfigUrl = base + QStringLiteral("/autoconfig/%1/mail/config-v1.1.xml");
    endpoints.ispDatabaseUrl = base; // a base address, as the build setting is documented
    // One fetch may take 2 s, the search as a whole 20 s; both are far above what a local peer
    // needs, so they matter only where a test lowers them.
    endpoints.fetchTimeout = 2s;
    endpoints.totalTimeout = 20s;
    return endpoints;
}

const char *securityText(Security s)
{
    return s == Security::ssl ? "ssl" : s == Security::starttls ? "starttls" : "none";
}

// Puts a result on one line, such as "imap.firma.com.tr:993 ssl | smtp.firma.com.tr:587 starttls |
// ali.veli | Firma Posta", so a row can state it as a string; "-" means nothing was found.
QString describe(const std::optional<ServerSettings> &s)
{
    if (!s)
        return QStringLiteral("-");
    // %9 follows %8 directly, so the insecure mark brings its own separator and leaves no trace
    // when it is absent.
    return QStringLiteral("%1:%2 %3 | %4:%5 %6 | %7 | %8%9")
        .arg(s->imapHost)
        .arg(s->imapPort)
        .arg(QLatin1String(securityText(s->imapSecurity)), s->smtpHost)
        .arg(s->smtpPort)
        .arg(QLatin1String(securityText(s->smtpSecurity)), s->username, s->label,
             s->insecure ? QStringLiteral(" | insecure") : QString());
}

// Each request as "path" or, for the resolver, "dns TYPE name".
QStringList requestLog(const FakeHttpServer &peer)
{
    QStringList log;
    for (const FakeRequest &r : peer.requests()) {
        if (r.path == QLatin1String("/dns-query"))
            log << QStringLiteral("dns ") + r.queryValue(QStringLiteral("type")) + QLatin1Char(' ')
                       + r.queryValue(QStringLiteral("name"));
        else
            log << r.path;
    }
    return log;
}

} // namespace

// Qt Test runs the slots in the order they are declared, so the untrusted-certificate test has to
// stay first: the later ones call trustTestCa(), and nothing here takes that back. Tests that need
// the CA call it themselves and can therefore also run alone.
class TestDiscoveryServers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before the test CA is trusted.
    void probeRefusesAnUntrustedCertificate()
    {
        QSslServer server;
        server.setSslConfiguration(testtls::serverConfiguration());
        QVERIFY(server.listen(QHostAddress::LocalHost));
        // The server listens and offers TLS, so a false here comes from refusing the certificate;
        // the next test gets true from the same set-up once the CA is trusted.
        QCOMPARE(wait(MailService::tlsReachable(QStringLiteral("localhost"), server.serverPort(), 5s)), false);
    }

    void probeAnswersTrueOnlyForACompletedHandshake()
    {
        testtls::trustTestCa();
        QSslServer tls;
        tls.setSslConfiguration(testtls::serverConfiguration());
        QVERIFY(tls.listen(QHostAddress::LocalHost));
        QVERIFY(wait(MailService::tlsReachable(QStringLiteral("localhost"), tls.serverPort(), 5s)));

        // A listener that accepts but never speaks TLS: false once the time-out has passed.
        QTcpServer silent;
        // Remembers the accepted connections for the check below; the sockets still belong to the
        // server.
        QList<QTcpSocket *> held;
        connect(&silent, &QTcpServer::newConnection, this, [&] { held << silent.nextPendingConnection(); });
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(wait(MailService::tlsReachable(QStringLiteral("localhost"), silent.serverPort(), 300ms)), false);
        // Far above the 300 ms allowed, to leave room for a slow machine, yet below the 5 s used
        // elsewhere.
        QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
        // Proves that the connection was accepted, so the false above came from the silence and
        // not from a refused connection.
        QVERIFY(!held.isEmpty());

        // A closed port.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        // Listening first yields a port that was free a moment ago; its number must be read before
        // close(), after which serverPort() gives 0.
        const quint16 port = closed.serverPort();
        closed.close();
        QCOMPARE(wait(MailService::tlsReachable(QStringLiteral("localhost"), port, 5s)), false);

        // An empty host or port 0 answers false like any other failure, so callers need no check
        // of their own.
        QCOMPARE(wait(MailService::tlsReachable(QString(), 993, 5s)), false);
        QCOMPARE(wait(MailService::tlsReachable(QStringLiteral("localhost"), 0, 5s)), false);
    }

    // The columns dns, documents and open describe the world around the address; settings,
    // requests and probes are what must come out. Requests and probes are compared whole, so a row
    // also fails when the search does more than it should.
    void discover_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QStringList>("dns");
        QTest::addColumn<QStringList>("documents");
        QTest::addColumn<QStringList>("open");
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QStringList>("probes");

        const QString domainDoc = QStringLiteral("/autoconfig/firma.com.tr/mail/config-v1.1.xml");
        const QString ispDomain = QStringLiteral("/v1.1/firma.com.tr");
        const QString mxLookup = QStringLiteral("dns MX firma.com.tr");
        const QStringList mailProbe{"mail.firma.com.tr:993"};

        // With ports 993 and 465 both answering on the mail host, the search ends there and sends
        // no request at all.
        QTest::newRow("conventional host with SMTP over TLS")
            << "ali@firma.com.tr" << QStringList() << QStringList()
            << QStringList{"mail.firma.com.tr:993", "mail.firma.com.tr:465"}
            << "mail.firma.com.tr:993 ssl | mail.firma.com.tr:465 ssl | ali@firma.com.tr | "
               "mail.firma.com.tr üzerinde doğrudan bulundu"
            << QStringList() << QStringList{"mail.firma.com.tr:993", "mail.firma.com.tr:465"};
        // Port 465 is closed, so 587 with STARTTLS is assumed without a probe. The host is built
        // from the domain in small letters, while the user name keeps the address as typed.
        QTest::newRow("conventional host without SMTP over TLS")
            << "Ali@Firma.com.tr" << QStringList() << QStringList() << QStringList{"mail.firma.com.tr:993"}
            << "mail.firma.com.tr:993 ssl | mail.firma.com.tr:587 starttls | Ali@Firma.com.tr | "
               "mail.firma.com.tr üzerinde doğrudan bulundu"
            << QStringList() << QStringList{"mail.firma.com.tr:993", "mail.firma.com.tr:465"};
        QTest::newRow("document of the domain")
            << "ali.veli@firma.com.tr" << QStringList() << QStringList{domainDoc + " = full"} << QStringList()
            << "imap.firma.com.tr:993 ssl | smtp.firma.com.tr:587 starttls | ali.veli | Firma Posta"
            << QStringList{domainDoc} << mailProbe;
        // The HTML page must not end the search although it came with status 200. The MX host
        // mx1.eu.barindirma.net is then reduced to barindirma.net for the next document.
        QTest::newRow("document of the MX domain after a catch-all page")
            << "ali@firma.com.tr" << QStringList{"MX firma.com.tr = 10 mx1.eu.barindirma.net."}
            << QStringList{domainDoc + " = html", "/autoconfig/barindirma.net/mail/config-v1.1.xml = bare"}
            << QStringList()
            << "imap.barindirma.net:993 ssl | smtp.barindirma.net:465 ssl | ali@firma.com.tr | otomatik yapılandırma"
            << QStringList{domainDoc, mxLookup, "/autoconfig/barindirma.net/mail/config-v1.1.xml"} << mailProbe;
        // Preference 10 wins over 20 although it is listed second. "MX.Posta.Barindirma.com.tr."
        // loses its capitals and closing dot and is cut to barindirma.com.tr, since com.tr alone
        // is a public suffix. The requests show the order: documents of both domains first, then
        // the database for both.
        QTest::newRow("ISP database entry of the most preferred MX domain")
            << "ali@firma.com.tr"
            << QStringList{"MX firma.com.tr = 20 mx.yedek.com.tr.", "MX firma.com.tr = 10 MX.Posta.Barindirma.com.tr."}
            << QStringList{"/v1.1/barindirma.com.tr = bare"} << QStringList()
            << "imap.barindirma.net:993 ssl | smtp.barindirma.net:465 ssl | ali@firma.com.tr | otomatik yapılandırma"
            << QStringList{domainDoc, mxLookup, "/autoconfig/barindirma.com.tr/mail/config-v1.1.xml", ispDomain,
                           "/v1.1/barindirma.com.tr"}
            << mailProbe;
        // The MX host lies in the address's own domain, so neither document nor database is asked
        // a second time. Only imap answers; smtp on 465 does not, which leads to 587 with
        // STARTTLS.
        QTest::newRow("usual host names when no document exists")
            << "ali@firma.com.tr" << QStringList{"MX firma.com.tr = 10 mx.firma.com.tr."} << QStringList()
            << QStringList{"imap.firma.com.tr:993"}
            << "imap.firma.com.tr:993 ssl | smtp.firma.com.tr:587 starttls | ali@firma.com.tr | otomatik yapılandırma"
            << QStringList{domainDoc, mxLookup, ispDomain}
            << QStringList{"mail.firma.com.tr:993", "imap.firma.com.tr:993", "smtp.firma.com.tr:465"};
        QTest::newRow("plain document is marked insecure")
            << "ali@firma.com.tr" << QStringList() << QStringList{domainDoc + " = plain"} << QStringList()
            << "imap.firma.com.tr:143 none | smtp.firma.com.tr:25 none | ali@firma.com.tr | "
               "Firma Posta (şifrelenmemiş bağlantı) | insecure"
            << QStringList{domainDoc} << mailProbe;
        // A valid document that lacks a server ends the search: no MX lookup, database request or
        // further probe follows.
        QTest::newRow("document without SMTP gives nothing")
            << "ali@firma.com.tr" << QStringList() << QStringList{domainDoc + " = nosmtp"} << QStringList() << "-"
            << QStringList{domainDoc} << mailProbe;
        // A failed MX lookup is treated like one without records, and the search goes on. As imap
        // is closed too, smtp is never probed.
        QTest::newRow("nothing anywhere, MX lookup failing")
            << "ali@firma.com.tr" << QStringList{"MX firma.com.tr = !"} << QStringList() << QStringList() << "-"
            << QStringList{domainDoc, mxLookup, ispDomain} << QStringList{"mail.firma.com.tr:993", "imap.firma.com.tr:993"};
        // "/" and "?" would change the path or query of a URL built from the domain, so nothing is
        // requested or probed.
        QTest::newRow("domain unfit for a URL")
            << "ali@firma.com.tr/../x?" << QStringList() << QStringList() << QStringList() << "-" << QStringList()
            << QStringList();
    }

    void discover()
    {
        QFETCH(QString, email);
        QFETCH(QStringList, dns);
        QFETCH(QStringList, documents);
        QFETCH(QStringList, open);
        QFETCH(QString, settings);
        QFETCH(QStringList, requests);
        QFETCH(QStringList, probes);
        testtls::trustTestCa();
        FakeHttpServer peer;
        script(peer, dns, documents);
        auto probe = std::make_shared<FakeProbe>();
        probe->open = open;

        QCOMPARE(describe(wait(MailService::discover(email, endpointsFor(peer, probe)))), settings);
        // Also holds the order; a step moved forward in the search shows here even when the
        // settings found stay the same.
        QCOMPARE(requestLog(peer), requests);
        QCOMPARE(probe->calls, probes);
        // Our own documents learn the address; the third-party database only the domain.
        for (const FakeRequest &r : peer.requests()) {
            // requestLog leaves the query out, so the address has to be checked apart from the
            // paths.
            if (r.path.startsWith(QLatin1String("/autoconfig/")))
                QCOMPARE(r.queryValue(QStringLiteral("emailaddress")), email);
            if (r.path.startsWith(QLatin1String("/v1.1/")))
                QVERIFY(r.query.isEmpty());
        }
    }

    // The database setting is a base address (with or without a path and a closing "/"); a
    // pattern with "%1", as earlier builds took it, still works.
    void ispDatabaseAddressForms_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("path");
        QTest::newRow("base") << QString() << "/v1.1/firma.com.tr";
        QTest::newRow("base with a path") << "/isp" << "/isp/v1.1/firma.com.tr";
        // The closing slash must not lead to a double one in the path.
        QTest::newRow("base with a closing slash") << "/isp/" << "/isp/v1.1/firma.com.tr";
        // With %1 in the setting the domain goes there, and no "/v1.1/" is added.
        QTest::newRow("pattern") << "/eski/%1.xml" << "/eski/firma.com.tr.xml";
    }
    void ispDatabaseAddressForms()
    {
        QFETCH(QString, setting);
        QFETCH(QString, path);
        testtls::trustTestCa();
        FakeHttpServer peer;
        // The document exists at the expected database path and nowhere else, so the search has to
        // fail at each earlier step and then build exactly this path.
        script(peer, {}, {path + " = bare"});
        DiscoveryEndpoints endpoints = endpointsFor(peer, std::make_shared<FakeProbe>());
        endpoints.ispDatabaseUrl += setting;
        QCOMPARE(describe(wait(MailService::discover(QStringLiteral("ali@firma.com.tr"), endpoints))),
                 QStringLiteral("imap.barindirma.net:993 ssl | smtp.barindirma.net:465 ssl | ali@firma.com.tr | otomatik yapılandırma"));
        // The database request comes last because its document settles the search.
        QCOMPARE(requestLog(peer).last(), path);
    }

    void autoconfigurationIsBoundedAsAWhole()
    {
        testtls::trustTestCa();
        FakeHttpServer peer;
        peer.setFallback([](const FakeRequest &) {
            FakeResponse r = FakeResponse::text(autoconfigDocument(QStringLiteral("bare")), 200, "application/xml");
            // Each answer would be valid but comes after 3 s, so the search can end with nothing
            // only by giving up.
            r.delayMs = 3000;
            return r;
        });
        auto probe = std::make_shared<FakeProbe>();
        DiscoveryEndpoints endpoints = endpointsFor(peer, probe);
        // Longer than the delay, so that the limit for a single fetch cannot be what ends the
        // search; that leaves the 400 ms for the whole.
        endpoints.fetchTimeout = 10s;
        endpoints.totalTimeout = 400ms;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(describe(wait(MailService::discover(QStringLiteral("ali@firma.com.tr"), endpoints))), QStringLiteral("-"));
        // Below the 3 s of a single answer: the search must drop a request that is still running,
        // not just refrain from starting the next.
        QVERIFY2(clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));
    }

    void documentsAreNeverFetchedOverPlainHttp()
    {
        // This peer would serve a usable document for any path, so a single plain HTTP request
        // would show both in the log and in the result.
        FakeHttpServer plain(FakeHttpServer::Tls::off);
        plain.setFallback([](const FakeRequest &) {
            return FakeResponse::text(autoconfigDocument(QStringLiteral("bare")), 200, "application/xml");
        });
        auto probe = std::make_shared<FakeProbe>();
        DiscoveryEndpoints endpoints = endpointsFor(plain, probe);
        // The lookup from endpointsFor would send its queries to this same peer; with an empty
        // resolver list it has nowhere to ask, and the log concerns documents alone.
        endpoints.lookup = [](QString name, QString type) {
            return dohLookup(std::move(name), std::move(type), DohResolvers{{}, 1ms});
        };
        QCOMPARE(describe(wait(MailService::discover(QStringLiteral("ali@firma.com.tr"), endpoints))), QStringLiteral("-"));
        QCOMPARE(plain.requests().size(), 0);

        // The empty log means something: the same peer serves and logs a plain HTTP request.
        QNetworkAccessManager nam;
        // Declared after the manager, the reply is destroyed before it; the other way round the
        // manager would delete its child first and the pointer would delete it again.
        std::unique_ptr<QNetworkReply> reply(nam.get(QNetworkRequest(QUrl(endpoints.autoconfigUrl.arg(QStringLiteral("firma.com.tr"))))));
        wait(finished(reply.get()));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->readAll(), autoconfigDocument(QStringLiteral("bare")));
        QCOMPARE(plain.requests().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestDiscoveryServers)
#include "test_discovery_servers.moc"
