// The IMAP client against a scripted server on loopback: sign-in, STARTTLS, commands as the
// server sees them on the wire, answers split across TCP writes, and the three failure kinds.
#include "net/imap/imap_client.h"
#include "support/fake_imap_server.h"
#include "support/test_tls.h"
#include "support/wait.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using imap::Client;

namespace {

// Drives an IMAP client over real loopback sockets and compares what it does with a line-by-line
// script played by a fake server. A test gives the server its script, opens a client, runs client
// coroutines through wait() or failure(), and then looks at the returned values, the error and the
// server's own record of mismatches. In a script, "C:" is a line expected from the client ("re:"
// makes it a pattern), "S:" a line sent, "W:" raw bytes without an added line end, and "X:" an
// action such as a delay. The script has to be set before the client connects, because connecting
// waits for the greeting. Tags count up from A1 on each connection, so the scripts also fix the
// order of commands.
net::Timeouts fast()
{
    net::Timeouts t;
    t.connect = std::chrono::milliseconds(5000);
    t.idle = std::chrono::milliseconds(5000);
    return t;
}

// Waits until the greeting has been read, so capabilities announced there can be tested as soon as
// this returns. A failed connection leaves as an exception; tests that expect one call
// Client::connect inside failure() instead.
std::unique_ptr<Client> connectTo(FakeImapServer &server, bool tls = false, net::Timeouts timeouts = fast())
{
    return wait(Client::connect(QStringLiteral("127.0.0.1"), server.port(), tls, timeouts));
}

// Turns an expected failure into a value: the task is run to its end and the net::Error it throws
// is returned as a copy. A task that completes raises runtime_error, so a command that wrongly
// succeeds cannot pass for a failure. Exceptions of other types are not caught here.
template <typename T>
net::Error failure(QCoro::Task<T> task)
{
    try {
        wait(std::move(task));
    } catch (const net::Error &e) {
        return e;
    }
    throw std::runtime_error("the command did not fail");
}

// The capabilities here steer the client: LITERAL+ lets it send a literal without waiting, and
// SASL-IR lets it put the first sign-in response on the command line. MOVE is left out so that a
// later list can be seen to bring it in.
const QByteArray greeting = "S: * OK [CAPABILITY IMAP4rev1 SASL-IR LOGIN-REFERRALS ID ENABLE IDLE LITERAL+ AUTH=PLAIN] ready";
// Has neither LITERAL+ nor SASL-IR, which forces the slower forms: the client must wait for the
// server's "+" before it sends a literal or a sign-in response.
const QByteArray plainGreeting = "S: * OK [CAPABILITY IMAP4rev1 AUTH=PLAIN] ready";

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the slot of the same name. Tests share no server or client. Within a test
// the server is declared before its client, so the client is destroyed first.
class TestImapClient : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the other slots. The STARTTLS and implicit TLS tests depend
    // on it, since their handshakes must succeed against the test certificate.
    void initTestCase() { testtls::trustTestCa(); }

    // Capabilities from the tagged OK replace the greeting's list and are not merged into it: MOVE
    // appears and LITERAL+ is gone. The lookups are written in lower case where the server used
    // upper case, so matching ignores case.
    void loginQuotesAndKeepsCapabilities()
    {
        FakeImapServer server;
        // In a quoted string a quote and a backslash each get a backslash in front, so the
        // password p"a\ss w goes out as "p\"a\\ss w".
        server.setScript({greeting, "C: A1 LOGIN \"ali@firma.com.tr\" \"p\\\"a\\\\ss w\"",
                          "S: A1 OK [CAPABILITY IMAP4rev1 MOVE UIDPLUS SPECIAL-USE] Logged in", "C: A2 LOGOUT",
                          "S: * BYE Logging out", "S: A2 OK Logout completed."});
        auto client = connectTo(server);
        QVERIFY(client->hasCapability(QStringLiteral("literal+")));
        wait(client->login(QStringLiteral("ali@firma.com.tr"), QStringLiteral("p\"a\\ss w")));
        QVERIFY(client->hasCapability(QStringLiteral("move")));
        QVERIFY(!client->hasCapability(QStringLiteral("LITERAL+")));
        wait(client->logout());
        QCOMPARE(server.errors(), QStringList());
        QVERIFY(server.allScriptsDone());
    }

    // Passwords that do not fit a quoted string: 8-bit text, a line break and a NUL. The client
    // sends these as a literal, while the plain user name beside them stays quoted.
    void loginLiteral_data()
    {
        QTest::addColumn<QByteArray>("greeting");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QList<QByteArray>>("exchange");
        // The count in braces is in UTF-8 bytes, not characters: ş takes two bytes (C5 9F) and
        // "ifre" four, hence {6} for five letters. The text may follow only after the server's
        // "+".
        QTest::newRow("8-bit, synchronising") << plainGreeting << QStringLiteral("şifre")
                                              << QList<QByteArray>{"C: A1 LOGIN \"u\" {6}", "S: + ok",
                                                                   "C: \xc5\x9f" "ifre"};
        // The plus in {4+} says that the client does not wait, so the script has no "S: +" between
        // the command and the four bytes a, CR, LF, b.
        QTest::newRow("line break, LITERAL+") << greeting << QStringLiteral("a\r\nb")
                                              << QList<QByteArray>{"C: A1 LOGIN \"u\" {4+}", "C: a\r\nb"};
        // Both lengths are given explicitly because a C string would end at the NUL: 3 for the
        // password, and 6 for the script line, which is the three characters of "C: " plus the
        // three bytes.
        QTest::newRow("NUL, LITERAL+") << greeting << QString::fromUtf8("a\0b", 3)
                                       << QList<QByteArray>{"C: A1 LOGIN \"u\" {3+}", QByteArray("C: a\0b", 6)};
    }
    void loginLiteral()
    {
        // Declares a local that hides the namespace constant of the same name, so the script below
        // starts with the row's greeting.
        QFETCH(QByteArray, greeting);
        QFETCH(QString, password);
        QFETCH(QList<QByteArray>, exchange);
        // Without capabilities in its OK, the client asks for them: they change with sign-in.
        FakeImapServer server;
        // The sign-in OK carries no capability list, so the script expects a CAPABILITY command as
        // part of login(). The answer to it must replace the greeting's list, which is why
        // AUTH=PLAIN has to be gone afterwards.
        server.setScript(QList<QByteArray>{greeting} + exchange
                         + QList<QByteArray>{"S: A1 OK Logged in", "C: A2 CAPABILITY",
                                             "S: * CAPABILITY IMAP4rev1 UIDPLUS", "S: A2 OK done"});
        auto client = connectTo(server);
        wait(client->login(QStringLiteral("u"), password));
        QVERIFY(client->hasCapability(QStringLiteral("UIDPLUS")));
        QVERIFY(!client->hasCapability(QStringLiteral("AUTH=PLAIN")));
        QCOMPARE(server.errors(), QStringList());
    }

    // A tagged NO becomes a protocol error whose message is the server's text after "NO", with the
    // bracketed code kept. The command is matched by pattern because its exact form is tested
    // elsewhere.
    void loginRefused()
    {
        FakeImapServer server;
        server.setScript({greeting, "C: re:A1 LOGIN .*", "S: A1 NO [AUTHENTICATIONFAILED] Authentication failed."});
        auto client = connectTo(server);
        const net::Error e = failure(client->login(QStringLiteral("u"), QStringLiteral("wrong")));
        QCOMPARE(e.kind(), net::ErrorKind::protocol);
        QCOMPARE(e.message(), QStringLiteral("[AUTHENTICATIONFAILED] Authentication failed."));
    }

    // The same response travels in two ways, on the command line or after a "+", depending on
    // whether the greeting offers SASL-IR. Neither greeting lists XOAUTH2 as a method, and the
    // client still sends the command: choosing the method is up to the caller.
    void xoauth2_data()
    {
        QTest::addColumn<QByteArray>("greeting");
        QTest::addColumn<QList<QByteArray>>("exchange");
        QTest::addColumn<bool>("accepted");
        const QByteArray response = "dXNlcj1hbGlAZmlybWEuY29tLnRyAWF1dGg9QmVhcmVyIHlhMjkudG9rLUVOAQE=";
        QTest::newRow("initial response")
            << greeting << QList<QByteArray>{"C: A1 AUTHENTICATE XOAUTH2 " + response, "S: A1 OK [CAPABILITY IMAP4rev1 MOVE] ok"}
            << true;
        QTest::newRow("after continuation")
            << plainGreeting
            << QList<QByteArray>{"C: A1 AUTHENTICATE XOAUTH2", "S: + ", "C: " + response,
                                 "S: A1 OK [CAPABILITY IMAP4rev1 MOVE] ok"}
            << true;
        // A refusal takes two steps: the server first sends a challenge and holds back its tagged
        // NO until the client has answered with an empty line. Without that line both sides would
        // wait until the idle limit.
        QTest::newRow("refused with a challenge")
            << greeting
            << QList<QByteArray>{"C: A1 AUTHENTICATE XOAUTH2 " + response,
                                 "S: + eyJzdGF0dXMiOiI0MDEiLCJzY2hlbWVzIjoiQmVhcmVyIn0=", "C: ",
                                 "S: A1 NO [AUTHENTICATIONFAILED] Invalid credentials"}
            << false;
    }
    void xoauth2()
    {
        QFETCH(QByteArray, greeting);
        QFETCH(QList<QByteArray>, exchange);
        QFETCH(bool, accepted);
        FakeImapServer server;
        server.setScript(QList<QByteArray>{greeting} + exchange);
        auto client = connectTo(server);
        // A QCoro task starts running when it is created, so the command is already under way
        // here. The branches below differ only in how they collect the result.
        auto task = client->authenticateXOAuth2(QStringLiteral("ali@firma.com.tr"), QStringLiteral("ya29.tok-EN"));
        if (accepted) {
            wait(std::move(task));
            QVERIFY(client->hasCapability(QStringLiteral("MOVE")));
        } else {
            const net::Error e = failure(std::move(task));
            QCOMPARE(e.kind(), net::ErrorKind::protocol);
            QCOMPARE(e.message(), QStringLiteral("[AUTHENTICATIONFAILED] Invalid credentials"));
        }
        QCOMPARE(server.errors(), QStringList());
        QVERIFY(server.allScriptsDone());
    }

    // What the server announced before TLS is forgotten once the connection is encrypted:
    // AUTH=PLAIN is gone although no new list has arrived, since the next command in the script is
    // already the LOGIN.
    void startTls()
    {
        FakeImapServer server;
        // The server switches to TLS only after its OK has been sent in plain text; from the A2
        // line on, the exchange is encrypted.
        server.setScript({plainGreeting, "C: A1 STARTTLS", "S: A1 OK Begin TLS negotiation now", "X: starttls",
                          "C: A2 LOGIN \"u\" \"p\"", "S: A2 OK [CAPABILITY IMAP4rev1 MOVE] Logged in"});
        auto client = connectTo(server);
        wait(client->startTls());
        QVERIFY(!client->hasCapability(QStringLiteral("AUTH=PLAIN")));
        wait(client->login(QStringLiteral("u"), QStringLiteral("p")));
        QVERIFY(client->hasCapability(QStringLiteral("MOVE")));
        QCOMPARE(server.errors(), QStringList());
    }

    void startTlsRefusesInjectedData()
    {
        // A man in the middle appends plain text after the OK, hoping it is read as if it came
        // over TLS.
        FakeImapServer server;
        // Both lines belong to one script entry, so the second follows the OK directly, before any
        // handshake. The client must fail the command and must not take over the capability list
        // in that line.
        server.setScript({plainGreeting, "C: A1 STARTTLS",
                          "S: A1 OK Begin TLS\r\n* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN LOGINDISABLED] injected"});
        auto client = connectTo(server);
        const net::Error e = failure(client->startTls());
        QCOMPARE(e.kind(), net::ErrorKind::protocol);
        QVERIFY2(e.message().contains(QStringLiteral("TLS")), qPrintable(e.message()));
        QVERIFY(!client->hasCapability(QStringLiteral("LOGINDISABLED")));
    }

    void listAndSelect()
    {
        FakeImapServer server;
        // Mailbox names travel in modified UTF-7: &APw- stands for ü and &AV8- for ş, so "Arşiv"
        // is sent as "Ar&AV8-iv". The third LIST answer gives its name as a six-byte literal, and
        // its NIL means the mailbox has no hierarchy separator.
        server.setScript({greeting, "C: A1 LIST \"\" \"*\"", "S: * LIST (\\HasNoChildren) \"/\" INBOX",
                          "S: * LIST (\\HasNoChildren \\All) \"/\" \"[Gmail]/T&APw-m Postalar\"",
                          "S: * 3 EXISTS", // unsolicited, in the middle
                          "S: * LIST (\\Noselect \\HasChildren) NIL {6}\r\nPublic",
                          "S: A1 OK List completed", "C: A2 SELECT \"Ar&AV8-iv\"",
                          "S: * FLAGS (\\Answered \\Flagged \\Deleted \\Seen \\Draft)",
                          "S: * OK [PERMANENTFLAGS (\\Answered \\Flagged \\Deleted \\Seen \\Draft \\*)] Flags permitted.",
                          "S: * 172 EXISTS", "S: * 1 RECENT", "S: * OK [UIDVALIDITY 3857529045] UIDs valid",
                          "S: * OK [UIDNEXT 4392] Predicted next UID", "S: A2 OK [READ-WRITE] Select completed."});
        auto client = connectTo(server);
        const QList<imap::Mailbox> boxes = wait(client->list());
        // Three mailboxes, although four untagged answers came: the EXISTS among them must not end
        // the list or be counted in it.
        QCOMPARE(boxes.size(), 3);
        QCOMPARE(boxes[0].path, QStringLiteral("INBOX"));
        QCOMPARE(boxes[1].path, QStringLiteral("[Gmail]/Tüm Postalar"));
        // The name is the part of the path after the last separator, decoded like the path itself.
        QCOMPARE(boxes[1].name, QStringLiteral("Tüm Postalar"));
        QVERIFY(boxes[1].hasAttribute(QStringLiteral("\\all")));
        QCOMPARE(boxes[2].path, QStringLiteral("Public"));
        QCOMPARE(boxes[2].separator, QString());
        const imap::Selected selected = wait(client->select(QStringLiteral("Arşiv")));
        QCOMPARE(selected.exists, 172);
        // Larger than a signed 32-bit integer can hold (2147483647), so a field of that width
        // would show a wrong number here.
        QCOMPARE(selected.uidValidity, 3857529045LL);
        QCOMPARE(server.errors(), QStringList());
    }

    void fetchAcrossWrites()
    {
        // Literals split at awkward places over several TCP writes, a large body among them,
        // and unsolicited responses between the FETCH answers.
        const QByteArray big(600 * 1024, 'x');
        // The ten-byte literal is cut after "01234", and the next one is cut between its opening
        // brace and its number. The delays keep the writes apart so that the client meets
        // half-finished input. The second blank in "W:  RFC822.SIZE" belongs to the data, as the
        // first only ends the prefix.
        QList<QByteArray> script{greeting, "C: A1 UID FETCH 5:* (UID FLAGS RFC822.SIZE BODY.PEEK[])",
                                 "W: * 1 FETCH (UID 5 FLAGS (\\Seen) BODY[] {10}\r\n01234", "X: delay 30",
                                 "W: 56789", "X: delay 30", "W:  RFC822.SIZE 10)\r\n* 2 EXPUNGE\r\n* 2 FETCH (UID 6 BODY[] {",
                                 "X: delay 30", "W: " + QByteArray::number(big.size()) + "}\r\n"};
        // 600 KB in steps of 200 KB makes three writes, at offsets 0, 204800 and 409600, so the
        // client has to gather one literal over several reads.
        for (qsizetype at = 0; at < big.size(); at += 200 * 1024)
            script << "W: " + big.mid(at, 200 * 1024) << "X: delay 10";
        script << "S: )" << "S: * 4 EXISTS" << "S: * 3 FETCH (FLAGS (\\Flagged))" << "S: A1 OK Fetch completed.";
        FakeImapServer server;
        server.setScript(script);
        auto client = connectTo(server);
        const QList<imap::Message> messages =
            wait(client->uidFetch(QStringLiteral("5:*"), QStringLiteral("(UID FLAGS RFC822.SIZE BODY.PEEK[])")));
        QCOMPARE(messages.size(), 3);
        QCOMPARE(messages[0].uid, 5);
        QCOMPARE(messages[0].size, 10);
        // Sections are stored under the text between the brackets of BODY[...], so the whole
        // message, BODY[], has the empty key.
        QCOMPARE(messages[0].sections.value(""), QByteArray("0123456789"));
        QCOMPARE(messages[1].uid, 6);
        QVERIFY(messages[1].sections.value("") == big);
        // A FETCH the server sent of its own accord is kept; the caller filters by UID.
        QVERIFY(!messages[2].uid);
        QVERIFY(messages[2].hasFlag(QStringLiteral("\\Flagged")));
        QCOMPARE(server.errors(), QStringList());
    }

    // Checks the text of the commands twice, line by line through the script and as raw bytes
    // through received(). The greeting offers neither MOVE nor UIDPLUS, yet UID MOVE and UID
    // EXPUNGE are sent: the client leaves it to the caller to know what the server supports.
    void commandsOnTheWire()
    {
        const QByteArray message = "From: a@x.com\r\nSubject: hi\r\n\r\nbody\r\n";
        FakeImapServer server;
        server.setScript({plainGreeting,
                          "C: A1 UID STORE 7,9:11 +FLAGS.SILENT (\\Seen \\Flagged)", "S: A1 OK",
                          "C: A2 UID STORE 7 -FLAGS.SILENT (\\Seen)", "S: A2 OK",
                          "C: A3 UID MOVE 7 \"Ar&AV8-iv\"", "S: A3 OK [COPYUID 1 7 1] Moved",
                          "C: A4 UID COPY 8 \"Trash\"", "S: A4 OK [COPYUID 1 8 2] Copied",
                          "C: A5 UID EXPUNGE 8", "S: * 3 EXPUNGE", "S: A5 OK Expunged",
                          "C: A6 APPEND \"Sent\" (\\Seen) {" + QByteArray::number(message.size()) + "}",
                          "S: + OK", "C: " + message, "S: A6 OK [APPENDUID 1 3] Append completed.",
                          "C: A7 UID MOVE 1 \"Nowhere\"", "S: A7 NO [TRYCREATE] Mailbox doesn't exist: Nowhere",
                          "C: A8 LOGOUT", "S: * BYE Logging out", "S: A8 OK Logout completed."});
        auto client = connectTo(server);
        // The boolean chooses between adding and removing: true sends +FLAGS.SILENT, false sends
        // -FLAGS.SILENT.
        wait(client->uidStore(QStringLiteral("7,9:11"), true, {QStringLiteral("\\Seen"), QStringLiteral("\\Flagged")}));
        wait(client->uidStore(QStringLiteral("7"), false, {QStringLiteral("\\Seen")}));
        wait(client->uidMove(QStringLiteral("7"), QStringLiteral("Arşiv")));
        wait(client->uidCopy(QStringLiteral("8"), QStringLiteral("Trash")));
        wait(client->uidExpunge(QStringLiteral("8")));
        wait(client->append(QStringLiteral("Sent"), message, {QStringLiteral("\\Seen")}));
        // A NO refuses just this command. The connection stays usable, as the LOGOUT at the end of
        // the test shows.
        const net::Error e = failure(client->uidMove(QStringLiteral("1"), QStringLiteral("Nowhere")));
        QCOMPARE(e.kind(), net::ErrorKind::protocol);
        QCOMPARE(e.message(), QStringLiteral("[TRYCREATE] Mailbox doesn't exist: Nowhere"));
        QCOMPARE(server.errors(), QStringList());
        // The raw bytes also show how APPEND ends: after the 36 bytes announced in braces, the
        // client sends one more line break to finish the command line. The message's own last line
        // break is part of the 36.
        QCOMPARE(server.received(0),
                 "A1 UID STORE 7,9:11 +FLAGS.SILENT (\\Seen \\Flagged)\r\nA2 UID STORE 7 -FLAGS.SILENT (\\Seen)\r\n"
                 "A3 UID MOVE 7 \"Ar&AV8-iv\"\r\nA4 UID COPY 8 \"Trash\"\r\nA5 UID EXPUNGE 8\r\n"
                 "A6 APPEND \"Sent\" (\\Seen) {" + QByteArray::number(message.size()) + "}\r\n"
                     + message + "\r\nA7 UID MOVE 1 \"Nowhere\"\r\n");
        // Arguments that would break the command line never reach the server.
        QCOMPARE(failure(client->uidStore(QStringLiteral("1\r\nA9 DELETE INBOX"), true, {QStringLiteral("\\Seen")})).kind(),
                 net::ErrorKind::protocol);
        // A closing parenthesis inside a flag would end the flag list early and turn the rest into
        // further arguments.
        QCOMPARE(failure(client->uidStore(QStringLiteral("1"), true, {QStringLiteral("\\Seen) (x")})).kind(),
                 net::ErrorKind::protocol);
        QCOMPARE(failure(client->uidFetch(QStringLiteral("1"), QStringLiteral("(UID)\r\nA9 LOGOUT"))).kind(),
                 net::ErrorKind::protocol);
        // The next command is the first the server sees after A7: had a refused one gone out
        // before it, the script would have failed it.
        wait(client->logout());
        // The LOGOUT was expected as A8, right after A7, so the three refused calls used up no tag
        // either.
        QVERIFY(!server.received(0).contains("A9"));
        QCOMPARE(server.errors(), QStringList());
    }

    // With LITERAL+ the message follows at once, without a "+" from the server. An empty flag list
    // is left out of the command altogether instead of being sent as "()".
    void appendWithLiteralPlus()
    {
        FakeImapServer server;
        server.setScript({greeting, "C: A1 APPEND \"Sent\" {2+}", "C: hi", "S: A1 OK done"});
        auto client = connectTo(server);
        wait(client->append(QStringLiteral("Sent"), "hi", {}));
        QCOMPARE(server.errors(), QStringList());
    }

    // Answers beyond the limits are refused. An untagged one is read past to its end, so the
    // command fails as our refusal and the connection serves the next one; what cannot be read
    // past (an endless literal, a tagged answer we did not read) drops the connection.
    void answersBeyondTheLimits_data()
    {
        QTest::addColumn<QList<QByteArray>>("answer");
        QTest::addColumn<bool>("keepsConnection");
        const QByteArray ok = "S: A1 OK done";
        // One byte above the limit of 4096. To stay in step the client must skip exactly 4097
        // bytes and then read on through the flags to the end of the line.
        QTest::newRow("literal over the limit")
            << QList<QByteArray>{"S: * 1 FETCH (UID 5 BODY[] {4097}\r\n" + QByteArray(4097, 'x') + " FLAGS (\\Seen))",
                                 ok}
            << true;
        // The line passes its 65536 bytes before the literal is announced. The client still has to
        // notice the {3} and skip those bytes by count, or it would lose its place in the stream.
        QTest::newRow("line over the limit, a literal after it")
            << QList<QByteArray>{"S: * 1 FETCH (UID 5 X " + QByteArray(70000, 'a') + " BODY[] {3}\r\nabc)", ok}
            << true;
        // Each literal is below 4096 bytes, but one answer holds 9000 in total. The limit
        // therefore cannot be applied to single literals alone.
        QTest::newRow("literals together over the limit")
            << QList<QByteArray>{"S: * 1 FETCH (UID 5 BODY[HEADER] {3000}\r\n" + QByteArray(3000, 'h')
                                     + " BODY[TEXT] {3000}\r\n" + QByteArray(3000, 't') + " BODY[] {3000}\r\n"
                                     + QByteArray(3000, 'b') + ")",
                                 ok}
            << true;
        // Neither write passes the limit by itself; the 80000 bytes together do. The empty "S: "
        // only adds the line end, up to which the client must keep skipping.
        QTest::newRow("line over the limit in several writes")
            << QList<QByteArray>{"W: * OK " + QByteArray(40000, 'a'), "X: delay 20", "W: " + QByteArray(40000, 'a'),
                                 "S: ", ok}
            << true;
        // Nothing follows the announcement, so the client has to refuse on the number alone
        // instead of waiting for bytes.
        QTest::newRow("endless literal announced")
            << QList<QByteArray>{"S: * 1 FETCH (BODY[] {9999999999999}", "X: silent"} << false;
        QTest::newRow("tagged answer over the limit") << QList<QByteArray>{"S: A1 OK " + QByteArray(70000, 'a')}
                                                      << false;
    }
    void answersBeyondTheLimits()
    {
        QFETCH(QList<QByteArray>, answer);
        QFETCH(bool, keepsConnection);
        imap::Limits limits;
        limits.maxLiteral = 4096;
        limits.maxLine = 64 * 1024;
        FakeImapServer server;
        QList<QByteArray> script{greeting, "C: A1 UID FETCH 1 (BODY.PEEK[])"};
        script += answer;
        // A second command shows whether the stream is still in step. In the rows that drop the
        // connection this exchange is not reached, so the server's errors are checked only in the
        // other branch.
        script += {"C: A2 SELECT \"INBOX\"", "S: * 3 EXISTS", "S: A2 OK done"};
        server.setScript(script);
        auto client = wait(Client::connect(QStringLiteral("127.0.0.1"), server.port(), false, fast(), limits));
        QElapsedTimer clock;
        clock.start();
        const net::Error refused = failure(client->uidFetch(QStringLiteral("1"), QStringLiteral("(BODY.PEEK[])")));
        QCOMPARE(refused.kind(), net::ErrorKind::protocol);
        // Separates an answer the client itself turned down from a NO sent by the server; both
        // have the kind protocol.
        QVERIFY(refused.refused());
        // The idle limit from fast() is 5000 ms, so finishing within 3000 ms shows that the
        // refusal did not come from waiting.
        QVERIFY(clock.elapsed() < 3000); // not after the idle limit
        if (keepsConnection) {
            QCOMPARE(wait(client->select(QStringLiteral("INBOX"))).exists, 3);
            QCOMPARE(server.errors(), QStringList());
        } else {
            // The rest of that answer may still be on its way: nothing may read it as its own.
            QCOMPARE(failure(client->select(QStringLiteral("INBOX"))).kind(), net::ErrorKind::network);
        }
    }

    // An answer we cannot read, whole and in step: the command is read to its end and then fails
    // as our refusal; the other answers were read, and the connection serves the next command.
    void unreadableAnswerKeepsTheConnection()
    {
        FakeImapServer server;
        // The 300 opening and 300 closing parentheses balance, so the answer ends where its line
        // ends and only its depth is unusual. The answers before and after it are ordinary, and
        // the tagged OK must still be read before the error is reported.
        server.setScript({greeting, "C: A1 FETCH 1:3 (UID FLAGS)", "S: * 1 FETCH (UID 10 FLAGS ())",
                          "S: * 2 FETCH (UID 11 BODYSTRUCTURE " + QByteArray(300, '(') + QByteArray(300, ')') + ")",
                          "S: * 3 FETCH (UID 12 FLAGS (\\Seen))", "S: A1 OK done", "C: A2 FETCH 3 (UID FLAGS)",
                          "S: * 3 FETCH (UID 12 FLAGS (\\Seen))", "S: A2 OK done"});
        auto client = connectTo(server);
        const net::Error refused = failure(client->fetch(QStringLiteral("1:3"), QStringLiteral("(UID FLAGS)")));
        QCOMPARE(refused.kind(), net::ErrorKind::protocol);
        QVERIFY(refused.refused());
        const QList<imap::Message> next = wait(client->fetch(QStringLiteral("3"), QStringLiteral("(UID FLAGS)")));
        QCOMPARE(next.size(), 1);
        QCOMPARE(next.first().uid, 12);
        QCOMPARE(server.errors(), QStringList());
    }

    // Pipelined fetches are all on the wire before the first answer (the script answers only
    // after the fourth command), and each gets its own answers however the server interleaves
    // them (by UID, and by tag for a command answered before the one reading): a NO fails that
    // command alone, an answer whose task was let go is still read, and a command in turn after
    // them finds the stream in step.
    void pipelinedFetches()
    {
        const QString items = QStringLiteral("(UID BODY.PEEK[])");
        FakeImapServer server;
        // The single write mixes answers for three commands. UID 3 arrives while A1 is still the
        // one reading and must be kept for A2; A2 and A3 are finished while A1 still waits for UID
        // 2, which comes 30 ms later.
        server.setScript({greeting, "C: A1 UID FETCH 1:2 (UID BODY.PEEK[])", "C: A2 UID FETCH 3 (UID BODY.PEEK[])",
                          "C: A3 UID FETCH 4 (UID BODY.PEEK[])", "C: A4 UID FETCH 5 (UID BODY.PEEK[])",
                          "W: * 3 FETCH (UID 3 BODY[] {1}\r\nf)\r\n* 1 FETCH (UID 1 BODY[] {3}\r\nabc)\r\n"
                          "* 4 FETCH (UID 4 BODY[] {1}\r\ng)\r\nA2 NO [SERVERBUG] Internal error\r\nA3 OK done\r\n",
                          "X: delay 30", "S: * 2 FETCH (UID 2 BODY[] {2}\r\nde)", "S: A1 OK done",
                          "S: * 5 FETCH (UID 5 BODY[] {1}\r\nh)", "S: A4 OK done",
                          "C: A5 UID FETCH 6 (UID BODY.PEEK[])", "S: * 6 FETCH (UID 6 BODY[] {1}\r\ni)", "S: A5 OK done"});
        auto client = connectTo(server);
        // The tasks start in the order of these calls, which gives them the tags A1 to A4. Nothing
        // has been waited for yet, so all of them are sent without an answer in hand.
        QCoro::Task<QList<imap::Message>> first = client->uidFetchPipelined(QStringLiteral("1:2"), items);
        QCoro::Task<QList<imap::Message>> second = client->uidFetchPipelined(QStringLiteral("3"), items);
        QCoro::Task<QList<imap::Message>> third = client->uidFetchPipelined(QStringLiteral("4"), items);
        client->uidFetchPipelined(QStringLiteral("5"), items); // let go: it still reads its answer
        // A command in turn waits for the pipelined ones before it is written.
        QCoro::Task<QList<imap::Message>> after = client->uidFetch(QStringLiteral("6"), items);

        const QList<imap::Message> one = wait(std::move(first));
        QCOMPARE(one.size(), 2);
        QCOMPARE(one[0].uid, 1);
        QCOMPARE(one[1].uid, 2);
        QCOMPARE(one[1].sections.value(""), QByteArray("de"));
        // A2 fails although its data for UID 3 had arrived: the tagged answer decides. A1 before
        // it and A3 after it are not affected.
        const net::Error refused = failure(std::move(second));
        QCOMPARE(refused.kind(), net::ErrorKind::protocol);
        QCOMPARE(refused.message(), QStringLiteral("[SERVERBUG] Internal error"));
        const QList<imap::Message> three = wait(std::move(third));
        QCOMPARE(three.size(), 1);
        QCOMPARE(three[0].uid, 4);
        const QList<imap::Message> last = wait(std::move(after));
        QCOMPARE(last.size(), 1);
        QCOMPARE(last[0].uid, 6);
        QCOMPARE(server.errors(), QStringList());
    }

    // A pipelined command whose answer breaks the stream (a tag we never sent) drops the
    // connection: the commands sent after it fail instead of reading the rest as theirs.
    void pipelinedFetchesAfterABrokenAnswer()
    {
        const QString items = QStringLiteral("(UID FLAGS)");
        FakeImapServer server;
        // The stray tag B7 arrives while the first command is reading. From then on the client
        // cannot tell whose answers follow, so even the proper answer to A2 must not be used.
        server.setScript({greeting, "C: A1 UID FETCH 1 (UID FLAGS)", "C: A2 UID FETCH 2 (UID FLAGS)",
                          "S: * 1 FETCH (UID 1 FLAGS ())", "S: B7 OK not ours", "S: * 2 FETCH (UID 2 FLAGS ())",
                          "S: A2 OK done", "X: silent"});
        auto client = connectTo(server);
        QCoro::Task<QList<imap::Message>> first = client->uidFetchPipelined(QStringLiteral("1"), items);
        QCoro::Task<QList<imap::Message>> second = client->uidFetchPipelined(QStringLiteral("2"), items);
        QCOMPARE(failure(std::move(first)).kind(), net::ErrorKind::protocol);
        // The first command reports the broken answer as a protocol error; the others see only a
        // lost connection, hence the kind network, also for a command started afterwards.
        QCOMPARE(failure(std::move(second)).kind(), net::ErrorKind::network);
        QCOMPARE(failure(client->uidFetch(QStringLiteral("3"), items)).kind(), net::ErrorKind::network);
    }

    void timeouts()
    {
        net::Timeouts limits = fast();
        // Far below the 3000 ms checked later, while the usual 5000 ms would exceed it. The test
        // thus fails if the client ignores the limit it was given.
        limits.idle = std::chrono::milliseconds(200);
        FakeImapServer server;
        server.setScript({greeting, "C: re:A1 LOGIN .*", "X: silent"});
        auto client = connectTo(server, false, limits);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(failure(client->login(QStringLiteral("u"), QStringLiteral("p"))).kind(), net::ErrorKind::timeout);
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));

        // A server that accepts and never greets is bounded by the connect limit.
        FakeImapServer mute;
        mute.setScript({"X: silent"});
        limits.connect = std::chrono::milliseconds(300);
        // The idle limit is raised to a minute on purpose: if it governed the wait for the
        // greeting, the elapsed time below would be far above 3000 ms.
        limits.idle = std::chrono::milliseconds(60'000);
        clock.restart();
        QCOMPARE(failure(Client::connect(QStringLiteral("127.0.0.1"), mute.port(), false, limits)).kind(),
                 net::ErrorKind::timeout);
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    }

    void connectionEnds()
    {
        FakeImapServer server;
        // The scripts are used one per connection, in the order they were added, so the clients
        // below must connect in this same order.
        server.addScript({greeting, "C: re:A1 LOGIN .*", "X: close"});
        server.addScript({greeting, "C: re:A1 SELECT .*", "S: * BYE Server shutting down"});
        server.addScript({"S: * BYE Too many connections"});
        server.addScript({greeting, "C: A1 LOGOUT", "S: * BYE bye", "X: close"});

        auto dropped = connectTo(server);
        const net::Error closed = failure(dropped->login(QStringLiteral("u"), QStringLiteral("p")));
        QCOMPARE(closed.kind(), net::ErrorKind::network);

        auto bye = connectTo(server);
        const net::Error byeError = failure(bye->select(QStringLiteral("INBOX")));
        QCOMPARE(byeError.kind(), net::ErrorKind::network);
        // The server's own words after BYE are kept behind the client's message, so a user can see
        // why the connection ended. The command fails although no tagged answer came.
        QCOMPARE(byeError.message(), QStringLiteral("sunucu bağlantıyı kapattı: Server shutting down"));

        // Here the BYE takes the place of the greeting, so connecting itself fails and there is no
        // client to use.
        const net::Error refusedGreeting = failure(Client::connect(QStringLiteral("127.0.0.1"), server.port(), false, fast()));
        QCOMPARE(refusedGreeting.kind(), net::ErrorKind::network);
        QCOMPARE(refusedGreeting.message(), QStringLiteral("sunucu bağlantıyı kapattı: Too many connections"));

        // LOGOUT: a server that closes after its BYE without the tagged OK is fine.
        auto leaving = connectTo(server);
        wait(leaving->logout());
        leaving->drop();
        QCOMPARE(server.errors(), QStringList());
    }

    // The probe takes a free port chosen by the system and gives it up at the end of its block,
    // which leaves a port with no listener. The connection must then fail by refusal, well before
    // the connect limit of 10 seconds.
    void refusedPortFailsAtOnce()
    {
        quint16 port = 0;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        }
        net::Timeouts limits;
        limits.connect = std::chrono::milliseconds(10'000);
        QElapsedTimer clock;
        clock.start();
        const net::Error e = failure(Client::connect(QStringLiteral("127.0.0.1"), port, false, limits));
        QCOMPARE(e.kind(), net::ErrorKind::network);
        // Refused connections and rejected certificates share the kind network; this flag tells
        // them apart.
        QVERIFY(!e.certificate());
        QCOMPARE(e.message(), QStringLiteral("bağlantı reddedildi"));
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    }

    void implicitTls()
    {
        // The server speaks TLS from the first byte, so even the greeting is encrypted and
        // connect() must finish the handshake before reading it.
        FakeImapServer server(FakeImapServer::Tls::on);
        server.setScript({greeting, "C: A1 LOGIN \"u\" \"p\"", "S: A1 OK [CAPABILITY IMAP4rev1] ok"});
        auto client = wait(Client::connect(QStringLiteral("localhost"), server.port(), true, fast()));
        wait(client->login(QStringLiteral("u"), QStringLiteral("p")));
        QCOMPARE(server.errors(), QStringList());
    }

    void untrustedCertificate()
    {
        QTemporaryDir dir;
        QProcess openssl;
        // Makes a self-signed certificate with the openssl program, which must be installed. Its
        // names include localhost, so the host name matches and only the missing trust can cause
        // the failure. The option -nodes leaves the key unencrypted, as it is loaded below without
        // a passphrase.
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                       QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1"), QStringLiteral("-keyout"),
                       dir.filePath(QStringLiteral("key.pem")), QStringLiteral("-out"),
                       dir.filePath(QStringLiteral("cert.pem"))});
        QVERIFY(openssl.waitForFinished(30'000));
        QCOMPARE(openssl.exitCode(), 0);
        QFile certFile(dir.filePath(QStringLiteral("cert.pem")));
        QFile keyFile(dir.filePath(QStringLiteral("key.pem")));
        QVERIFY(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
        // Starts from the usual test configuration and replaces the certificate and the key
        // together, since a handshake needs a matching pair.
        QSslConfiguration config = testtls::serverConfiguration();
        config.setLocalCertificate(QSslCertificate(certFile.readAll(), QSsl::Pem));
        config.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem));

        FakeImapServer server(FakeImapServer::Tls::on);
        server.setTlsConfiguration(config);
        server.setScript({greeting});
        const net::Error e = failure(Client::connect(QStringLiteral("localhost"), server.port(), true, fast()));
        QCOMPARE(e.kind(), net::ErrorKind::network);
        // Lets a caller treat a rejected certificate differently from other network errors, while
        // the message names the exact reason.
        QVERIFY(e.certificate());
        QCOMPARE(e.message(), QStringLiteral("sertifika kabul edilmedi: sertifikayı sunucu kendisi imzalamış"));
    }
};

// Creates a QCoreApplication, which provides the event loop without a display. The moc file is
// included below because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestImapClient)
#include "test_imap_client.moc"
