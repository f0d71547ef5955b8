/*
 * Runs the SMTP client against a peer inside the test process, over real connections, and checks
 * both what the client reports and what the peer received. A test connects on the plain or the TLS
 * port, signs in, sends and quits, then reads the stored messages from the peer. Failures are
 * caught as net::Error and judged by their kind and the start of their text. One peer serves the
 * whole run, so its messages and refused recipients are reset before each test.
 */
#include "net/smtp/smtp_client.h"
#include "support/smtp_peer.h"
#include "support/test_tls.h"
#include "support/wait.h"

#include <QTcpServer>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Handed to every connect in these tests, so a peer that stops answering ends in an error instead
// of hanging the run.
const net::Timeouts kTimeouts{5s, 5s};

// Waits until the connection is made and hands the client to the caller. The tls flag picks the
// port as well as the mode: the plain port starts unencrypted and leaves STARTTLS to the test, the
// other is encrypted from the first byte.
std::unique_ptr<smtp::Client> connectTo(const SmtpPeer &peer, bool tls)
{
    return wait(smtp::Client::connect(peer.host(), tls ? peer.tlsPort() : peer.plainPort(), tls,
                                      QStringLiteral("example.com"), kTimeouts));
}

// The failure of a task, or nothing when it succeeds.
template <typename T>
std::optional<net::Error> failureOf(QCoro::Task<T> task)
{
    // The task's result is dropped, since just the failure matters here. An exception of another
    // type is not caught and fails the test by itself.
    try {
        wait(std::move(task));
    } catch (const net::Error &e) {
        return e;
    }
    return std::nullopt;
}

} // namespace

class TestSmtpClient : public QObject {
    Q_OBJECT

    SmtpPeer peer;

private Q_SLOTS:
    void initTestCase()
    {
        // The peer's certificate comes from a test authority, which has to be trusted before the
        // first handshake.
        testtls::trustTestCa();
        QVERIFY(peer.start());
    }
    // QTest calls this before every test and every data row. Without it the exact message counts
    // would include mail from earlier tests, and a refused address would stay refused.
    void init() { peer.clear(); peer.setRefusedRecipients({}); }

    void startTlsLoginAndDotStuffing()
    {
        auto client = connectTo(peer, false);
        QVERIFY(client->extensions().contains(QStringLiteral("STARTTLS")));
        QVERIFY(!client->extensions().contains(QStringLiteral("AUTH"))); // only offered over TLS
        // The extensions are read again once the connection is encrypted: AUTH is missing before
        // this call and present after it, so signing in has to wait for it.
        wait(client->startTls());
        QVERIFY(client->extensions().contains(QStringLiteral("AUTH")));
        wait(client->authLogin(peer.user(), peer.password()));
        // Lines starting with dots, bare LF and CR, and no final line end.
        const QByteArray message = "Subject: dots\r\n\r\n.hello\r\n..two\r\n.\r\nbare lf\nbare cr\rlast";
        // The third recipient has capitals to show that the address reaches the peer as written.
        wait(client->sendMail(QStringLiteral("ayse@example.com"),
                              {QStringLiteral("ali@example.com"), QStringLiteral("veli@example.org"),
                               QStringLiteral("Cem@Example.net")},
                              message));
        wait(client->quit());

        const QList<SmtpPeer::Message> got = peer.messages();
        QCOMPARE(got.size(), 1);
        QCOMPARE(got[0].from, QStringLiteral("ayse@example.com"));
        QCOMPARE(got[0].recipients, (QStringList{QStringLiteral("ali@example.com"), QStringLiteral("veli@example.org"),
                                                 QStringLiteral("Cem@Example.net")}));
        QCOMPARE(got[0].login, peer.user());
        // The peer's copy shows that dots doubled on the way are restored, and that the lone dot
        // in the text did not end the message early. Bare LF and bare CR both arrive as CR LF, and
        // "last" gains the line end it lacked.
        QCOMPARE(got[0].data, QByteArray("Subject: dots\r\n\r\n.hello\r\n..two\r\n.\r\nbare lf\r\nbare cr\r\nlast\r\n"));
    }

    void implicitTlsWithXOAuth2()
    {
        auto client = connectTo(peer, true);
        wait(client->authXOAuth2(peer.user(), peer.token()));
        wait(client->sendMail(QStringLiteral("ayse@example.com"), {QStringLiteral("ali@example.com")},
                              QByteArray("Subject: t\r\n\r\nbody\r\n")));
        wait(client->quit());
        // This message already ended in CR LF, so it arrives byte for byte, with no second line
        // end added.
        QCOMPARE(peer.messages().size(), 1);
        QCOMPARE(peer.messages()[0].login, peer.user());
        QCOMPARE(peer.messages()[0].data, QByteArray("Subject: t\r\n\r\nbody\r\n"));
    }

    // A refused sign-in carries the server's reply, and the conversation stays in step: the
    // same connection signs in correctly afterwards.
    void refusedSignIn_data()
    {
        QTest::addColumn<bool>("oauth");
        QTest::newRow("login, wrong password") << false;
        QTest::newRow("xoauth2, wrong token, error challenge") << true;
    }
    void refusedSignIn()
    {
        QFETCH(bool, oauth);
        auto client = connectTo(peer, true);
        // Just the chosen branch is evaluated, so exactly one sign-in is attempted before the
        // error is examined.
        const std::optional<net::Error> e =
            oauth ? failureOf(client->authXOAuth2(peer.user(), QStringLiteral("expired-token")))
                  : failureOf(client->authLogin(peer.user(), QStringLiteral("wrong")));
        QVERIFY(e);
        QCOMPARE(e->kind(), net::ErrorKind::protocol);
        QVERIFY2(e->message().startsWith(QLatin1String("535 5.7.8 ")), qPrintable(e->message()));
        // With XOAUTH2 the server first sends its error as a challenge and gives the final refusal
        // after the client has answered it. Had the client stopped at the challenge, this sign-in
        // would read the late 535 as its own reply.
        wait(client->authLogin(peer.user(), peer.password()));
        wait(client->quit());
    }

    void refusedRecipient()
    {
        peer.setRefusedRecipients({QStringLiteral("nobody@example.com")});
        auto client = connectTo(peer, true);
        wait(client->authLogin(peer.user(), peer.password()));
        const std::optional<net::Error> e =
            failureOf(client->sendMail(QStringLiteral("ayse@example.com"),
                                       {QStringLiteral("ali@example.com"), QStringLiteral("nobody@example.com")},
                                       QByteArray("Subject: x\r\n\r\ny\r\n")));
        QVERIFY(e);
        QCOMPARE(e->kind(), net::ErrorKind::protocol);
        // The error text keeps the server's reply, which names the refused address, so the user
        // can see which one to correct.
        QVERIFY2(e->message().startsWith(QLatin1String("550 5.1.1 <nobody@example.com>")), qPrintable(e->message()));
        QVERIFY(peer.messages().isEmpty());
        // The refused transaction is reset: the next message goes through on the same connection.
        wait(client->sendMail(QStringLiteral("ayse@example.com"), {QStringLiteral("veli@example.com")},
                              QByteArray("Subject: again\r\n\r\ny\r\n")));
        wait(client->quit());
        QCOMPARE(peer.messages().size(), 1);
        QCOMPARE(peer.messages()[0].recipients, QStringList{QStringLiteral("veli@example.com")});
    }

    void mailBeforeSignInIsRefused()
    {
        auto client = connectTo(peer, true);
        const std::optional<net::Error> e = failureOf(client->sendMail(
            QStringLiteral("ayse@example.com"), {QStringLiteral("ali@example.com")}, QByteArray("x\r\n")));
        QVERIFY(e && e->kind() == net::ErrorKind::protocol && e->message().startsWith(QLatin1String("530")));
        client->drop();
    }

    // Bad envelope addresses are refused before the transaction starts: the same connection then
    // sends a good message, which a server would refuse (503) had MAIL FROM already gone out.
    void invalidEnvelopeAddresses_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QStringList>("recipients");
        const QString ok = QStringLiteral("ali@example.com");
        // If written out as it stands, this address would close its own bracket and add a second
        // RCPT TO command on a new line.
        QTest::newRow("command injection in recipient")
            << QStringLiteral("ayse@example.com") << QStringList{QStringLiteral("x@example.com>\r\nRCPT TO:<evil@example.com")};
        QTest::newRow("lf in sender") << QStringLiteral("ayse@example.com\nDATA") << QStringList{ok};
        QTest::newRow("blank") << QStringLiteral("ayse@example.com") << QStringList{ok, QStringLiteral("a b@example.com")};
        QTest::newRow("angle brackets") << QStringLiteral("<ayse@example.com>") << QStringList{ok};
        // The explicit length of 15 keeps the NUL and what follows it. Without it the string would
        // end after "a", and the row would test an address without a domain instead.
        QTest::newRow("nul") << QStringLiteral("ayse@example.com") << QStringList{QString::fromUtf8("a\0b@example.com", 15)};
        QTest::newRow("tab") << QStringLiteral("ayse@example.com") << QStringList{QStringLiteral("a\t@example.com")};
        QTest::newRow("no dot in domain") << QStringLiteral("ayse@example") << QStringList{ok};
        QTest::newRow("empty recipient") << QStringLiteral("ayse@example.com") << QStringList{QString()};
        // An empty list is an error, not a mail that counts as sent to nobody.
        QTest::newRow("no recipients") << QStringLiteral("ayse@example.com") << QStringList{};
    }
    void invalidEnvelopeAddresses()
    {
        QFETCH(QString, from);
        QFETCH(QStringList, recipients);
        auto client = connectTo(peer, true);
        wait(client->authLogin(peer.user(), peer.password()));
        const std::optional<net::Error> e = failureOf(client->sendMail(from, recipients, QByteArray("x\r\n")));
        QVERIFY(e);
        QCOMPARE(e->kind(), net::ErrorKind::protocol);
        wait(client->sendMail(QStringLiteral("ayse@example.com"), {QStringLiteral("ali@example.com")},
                              QByteArray("Subject: ok\r\n\r\nok\r\n")));
        wait(client->quit());
        // A single stored message with the good recipient shows that the refused call left nothing
        // behind on the connection.
        const QList<SmtpPeer::Message> got = peer.messages();
        QCOMPARE(got.size(), 1);
        QCOMPARE(got[0].recipients, QStringList{QStringLiteral("ali@example.com")});
    }

    void unreachablePort()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        // The system picks a free port for the probe. Once the probe is closed nothing listens
        // there, so the connection below is refused.
        const quint16 port = probe.serverPort();
        probe.close();
        const std::optional<net::Error> e = failureOf(
            smtp::Client::connect(QStringLiteral("localhost"), port, false, QStringLiteral("example.com"), kTimeouts));
        QVERIFY(e);
        // The kind tells a connection that failed from a reply or an argument that was refused,
        // which gives protocol in the other tests.
        QCOMPARE(e->kind(), net::ErrorKind::network);
    }

    void invalidEhloName()
    {
        // The name would carry a MAIL FROM line of its own into the greeting. The peer is running
        // and reachable, so the protocol error comes from the name and not from the network.
        const std::optional<net::Error> e = failureOf(smtp::Client::connect(
            peer.host(), peer.tlsPort(), true, QStringLiteral("example.com\r\nMAIL FROM:<x@y.z>"), kTimeouts));
        QVERIFY(e && e->kind() == net::ErrorKind::protocol);
    }
};

QTEST_GUILESS_MAIN(TestSmtpClient)
#include "test_smtp_client.moc"
