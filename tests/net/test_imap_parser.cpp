// Reading server responses: framing with literals, status responses, LIST, FETCH and
// BODYSTRUCTURE as servers really send them, the limits against hostile servers, and mailbox
// names in modified UTF-7.
#include "net/imap/imap_parser.h"
#include "net/imap/modified_utf7.h"
#include "net/net_error.h"

#include <QDateTime>
#include <QTest>

using namespace imap;

namespace {

// Framing and parsing run as two steps, as for a live connection, so the wire text must be
// complete, CRLF included. A wrong count of responses throws std::runtime_error, which failureKind
// does not catch, so it can't pass for a protocol error of the parser.
Response parseOne(const QByteArray &wire, const Limits &limits = {})
{
    const QList<RawResponse> raws = splitResponses(wire, limits);
    if (raws.size() != 1)
        throw std::runtime_error("expected one response, got " + std::to_string(raws.size()));
    return parseResponse(raws.first(), limits);
}

// A readable outline of a body structure: "section type/subtype", children indented.
QStringList outline(const BodyPart &root)
{
    QStringList out;
    // walk() puts a parent before its children. The root of a multipart has an empty section, so
    // its line starts with the blank, as in " multipart/mixed". The pointers lead into root and
    // are used only while it lives.
    for (const BodyPart *p : root.walk())
        out << p->section + u' ' + p->mimeType();
    return out;
}

// Runs f and hands back the kind of the net::Error it throws. When f returns normally this throws
// instead, so a check that expects a failure can't pass by accident; exceptions of other types go
// through to the test.
net::ErrorKind failureKind(const std::function<void()> &f)
{
    try {
        f();
    } catch (const net::Error &e) {
        return e.kind();
    }
    throw std::runtime_error("no failure");
}

} // namespace

// Qt Test runs the private slots as test functions. A slot with the suffix _data fills a table
// first, and its partner then runs once for each row, reading the columns by name with QFETCH;
// column names and types must therefore agree between the two.
class TestImapParser : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void mailboxNames_data()
    {
        QTest::addColumn<QString>("decoded");
        QTest::addColumn<QByteArray>("wire");
        // ş is U+015F, the bytes 01 5F. Their 16 bits, padded to 18, give the three base64
        // characters AV8, written between & and - without any = padding.
        QTest::newRow("turkish") << QStringLiteral("Arşiv") << QByteArray("Ar&AV8-iv");
        QTest::newRow("ampersand") << QStringLiteral("&") << QByteArray("&-");
        QTest::newRow("ampersand in text") << QStringLiteral("A&B Ltd.") << QByteArray("A&-B Ltd.");
        QTest::newRow("plain") << QStringLiteral("INBOX/Sent Items") << QByteArray("INBOX/Sent Items");
        // Modified base64 writes a comma where the standard alphabet has a slash: 53F0 5317 would
        // be U/BTFw and becomes U,BTFw. The hierarchy slashes between the two names stay outside
        // the runs.
        QTest::newRow("rfc example") << QStringLiteral("~peter/mail/台北/日本語")
                                     << QByteArray("~peter/mail/&U,BTFw-/&ZeVnLIqe-");
        // The runs hold UTF-16, so a character beyond U+FFFF goes in as two units: U+1F600 is D83D
        // DE00, which gives 2D3eAA.
        QTest::newRow("surrogate pair") << QStringLiteral("a😀b") << QByteArray("a&2D3eAA-b");
        // The blank is printable ASCII and ends a run, so ş and Ö get one run each, while the
        // neighbours Ö and ğ share one: 00D6 011F gives ANYBHw.
        QTest::newRow("several runs") << QStringLiteral("Gönderilmiş Öğeler") << QByteArray("G&APY-nderilmi&AV8- &ANYBHw-eler");
    }
    void mailboxNames()
    {
        QFETCH(QString, decoded);
        QFETCH(QByteArray, wire);
        // Each row is checked in both directions, so the wire form has to be the exact spelling
        // the encoder produces and not just one that decodes to the same name.
        QCOMPARE(encodeMailboxName(decoded), wire);
        QCOMPARE(decodeMailboxName(wire), decoded);
    }

    // Names that break the encoding come back as they stand instead of raising an error. Only
    // decoding is tested here, because the encoder would write these names differently.
    void mailboxNamesLenient_data()
    {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<QString>("decoded");
        QTest::newRow("run without end") << QByteArray("a&AV8") << QStringLiteral("a&AV8");
        QTest::newRow("not base64") << QByteArray("a&!x-") << QStringLiteral("a&!x-");
        // Two base64 characters carry 12 bits, enough for one whole byte, but a UTF-16 unit needs
        // two.
        QTest::newRow("odd byte count") << QByteArray("&AA-") << QStringLiteral("&AA-");
        // C5 9F is ş in UTF-8. Bytes above ASCII have no place in modified UTF-7, yet some servers
        // send them, and they are read as UTF-8.
        QTest::newRow("raw utf-8") << QByteArray("Ar\xc5\x9fiv") << QStringLiteral("Arşiv");
        QTest::newRow("lone ampersand at end") << QByteArray("x&") << QStringLiteral("x&");
    }
    void mailboxNamesLenient()
    {
        QFETCH(QByteArray, wire);
        QFETCH(QString, decoded);
        QCOMPARE(decodeMailboxName(wire), decoded);
    }

    void framing()
    {
        // A literal holding CRLF and something that looks like an announcement, then a second
        // response: the literal is taken by its length, never by its content.
        const QByteArray wire = "* 1 FETCH (BODY[] {13}\r\nab\r\n{3}\r\ncd\r\n UID 7)\r\n* 2 EXISTS\r\n";
        // The 13 bytes are "ab" with CRLF (4), "{3}" with CRLF (5) and "cd" with CRLF (4). If the
        // inner {3} were taken for an announcement, the end of the first response would be lost
        // and the count below would differ.
        const QList<RawResponse> raws = splitResponses(wire, {});
        QCOMPARE(raws.size(), 2);
        QCOMPARE(raws[0].literals, QList<QByteArray>{"ab\r\n{3}\r\ncd\r\n"});
        const Response r = parseResponse(raws[0], {});
        QCOMPARE(r.message->sections.value(""), QByteArray("ab\r\n{3}\r\ncd\r\n"));
        // The UID stands after the literal, so this shows that reading goes on in the same
        // response at the right byte.
        QCOMPARE(r.message->uid, 7);
        QCOMPARE(parseResponse(raws[1], {}).keyword, QByteArray("EXISTS"));
        // Non-synchronising and literal8 announcements.
        QCOMPARE(parseOne("* 3 FETCH (BODY[1] ~{2}\r\nhi UID 9)\r\n").message->sections.value("1"), QByteArray("hi"));
        // The plus sign belongs to the announcement and not to the number: the name is the three
        // bytes after the CRLF.
        QCOMPARE(parseOne("* LIST () \"/\" {3+}\r\nabc\r\n").mailbox->path, QStringLiteral("abc"));
    }

    void statusResponses()
    {
        const Response greeting = parseOne("* OK [CAPABILITY IMAP4rev1 SASL-IR LITERAL+ AUTH=XOAUTH2] Dovecot ready.\r\n");
        QCOMPARE(greeting.status, Status::ok);
        QCOMPARE(greeting.capabilities, (QStringList{"IMAP4rev1", "SASL-IR", "LITERAL+", "AUTH=XOAUTH2"}));
        QCOMPARE(greeting.text, QStringLiteral("Dovecot ready."));

        // Status words are matched without regard to case; the lower-case "ok" has to give the
        // same status as "OK".
        const Response uidValidity = parseOne("* ok [UIDVALIDITY 3857529045] UIDs valid\r\n");
        QCOMPARE(uidValidity.status, Status::ok);
        // The value is above 2147483647, the largest signed 32-bit number, but is a valid unsigned
        // 32-bit one, so the field has to be wider than a plain int.
        QCOMPARE(uidValidity.uidValidity, 3857529045LL);

        const Response no = parseOne("a7 no [AUTHENTICATIONFAILED] Authentication failed.\r\n");
        QCOMPARE(no.kind, ResponseKind::tagged);
        QCOMPARE(no.tag, QByteArray("a7"));
        QCOMPARE(no.status, Status::no);
        QCOMPARE(no.codeName, QByteArray("AUTHENTICATIONFAILED"));
        QCOMPARE(no.text, QStringLiteral("Authentication failed."));
        // rest keeps everything after the status word, code included, whereas text starts after
        // the closing bracket of the code.
        QCOMPARE(no.rest, QStringLiteral("[AUTHENTICATIONFAILED] Authentication failed."));

        // A code with a list inside and text with brackets and parentheses after it.
        const Response flags = parseOne("* OK [PERMANENTFLAGS (\\Deleted \\Seen \\*)] Flags (permitted) [sic\r\n");
        QCOMPARE(flags.codeName, QByteArray("PERMANENTFLAGS"));
        // The code ends at the bracket after its inner list. The later "[sic" has no partner and
        // must be left alone as plain text.
        QCOMPARE(flags.text, QStringLiteral("Flags (permitted) [sic"));

        QCOMPARE(parseOne("* BYE Server shutting down\r\n").status, Status::bye);
        QCOMPARE(parseOne("* PREAUTH hi\r\n").status, Status::preauth);
        const Response plus = parseOne("+ eyJzdGF0dXMiOiI0MDEifQ==\r\n");
        QCOMPARE(plus.kind, ResponseKind::continuation);
        QCOMPARE(plus.text, QStringLiteral("eyJzdGF0dXMiOiI0MDEifQ=="));
        // A bare plus sign with no blank and no text after it still counts as a continuation.
        QCOMPARE(parseOne("+\r\n").kind, ResponseKind::continuation);
        QCOMPARE(parseOne("* CAPABILITY IMAP4rev1 MOVE UIDPLUS\r\n").capabilities,
                 (QStringList{"IMAP4rev1", "MOVE", "UIDPLUS"}));
        // Untagged data we do not use is read and passed over.
        QCOMPARE(parseOne("* FLAGS (\\Answered \\Flagged)\r\n").keyword, QByteArray("FLAGS"));
        // In this form the number comes before the keyword, and it is kept even though the keyword
        // itself is not used.
        QCOMPARE(parseOne("* 4 RECENT\r\n").number, 4);
        // After a tag only a known status word makes sense, so MAYBE is a protocol error, unlike
        // unknown untagged data, which is passed over.
        QCOMPARE(failureKind([] { parseOne("A1 MAYBE fine\r\n"); }), net::ErrorKind::protocol);
    }

    // The rows leave out the final CRLF; list() adds it. The expected path is the decoded full
    // name, and name is its last component, cut at the separator the server gave.
    void list_data()
    {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QStringList>("attributes");
        QTest::newRow("quoted") << QByteArray("* LIST (\\HasNoChildren \\Sent) \"/\" Sent") << QStringLiteral("Sent")
                                << QStringLiteral("Sent") << QStringLiteral("/")
                                << QStringList{"\\HasNoChildren", "\\Sent"};
        QTest::newRow("nested mutf7") << QByteArray("* LIST () \".\" \"INBOX.Ar&AV8-iv.2024\"")
                                      << QStringLiteral("INBOX.Arşiv.2024") << QStringLiteral("2024")
                                      << QStringLiteral(".") << QStringList{};
        // NIL means there is no hierarchy, so the name is the whole path. QString() compares equal
        // to an empty string, so the row does not tell null from empty.
        QTest::newRow("nil separator") << QByteArray("* LIST (\\Noselect) NIL \"Public\"") << QStringLiteral("Public")
                                       << QStringLiteral("Public") << QString() << QStringList{"\\Noselect"};
        // The ten bytes are A, a blank and "quoted" with both its quotes. Inside a literal the
        // quotes are content and are neither removed nor treated as the start of a string.
        QTest::newRow("literal name") << QByteArray("* LIST (\\HasNoChildren) \"/\" {10}\r\nA \"quoted\"")
                                      << QStringLiteral("A \"quoted\"") << QStringLiteral("A \"quoted\"")
                                      << QStringLiteral("/") << QStringList{"\\HasNoChildren"};
        // An unquoted name may hold brackets, so they must not end the word here as they do around
        // a response code.
        QTest::newRow("gmail brackets") << QByteArray("* LIST (\\All \\HasNoChildren) \"/\" [Gmail]/Spam")
                                        << QStringLiteral("[Gmail]/Spam") << QStringLiteral("Spam")
                                        << QStringLiteral("/") << QStringList{"\\All", "\\HasNoChildren"};
        // INBOX is case-insensitive in IMAP and is brought to capitals, so that it always compares
        // equal. Attributes keep the spelling of the server.
        QTest::newRow("lower case, inbox") << QByteArray("* list (\\hasnochildren) \"/\" inbox") << QStringLiteral("INBOX")
                                           << QStringLiteral("INBOX") << QStringLiteral("/")
                                           << QStringList{"\\hasnochildren"};
        // On the wire the separator is a quoted pair of backslashes, which stands for one. The
        // same unescaping turns the name into a\b before it is split.
        QTest::newRow("escaped separator") << QByteArray("* LIST () \"\\\\\" \"a\\\\b\"") << QStringLiteral("a\\b")
                                           << QStringLiteral("b") << QStringLiteral("\\") << QStringList{};
        // The list after the name is extra data that must be read over without spoiling the
        // result. The name itself comes in raw UTF-8.
        QTest::newRow("extended data") << QByteArray("* LIST (\\Important) \"/\" \"Önemli\" (\"CHILDINFO\" (\"SUBSCRIBED\"))")
                                       << QStringLiteral("Önemli") << QStringLiteral("Önemli") << QStringLiteral("/")
                                       << QStringList{"\\Important"};
    }
    void list()
    {
        QFETCH(QByteArray, wire);
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(QString, separator);
        QFETCH(QStringList, attributes);
        const Response r = parseOne(wire + "\r\n");
        // QVERIFY leaves the function when it fails, which keeps the lines below from
        // dereferencing a missing mailbox.
        QVERIFY(r.mailbox);
        QCOMPARE(r.mailbox->path, path);
        QCOMPARE(r.mailbox->name, name);
        QCOMPARE(r.mailbox->separator, separator);
        QCOMPARE(r.mailbox->attributes, attributes);
    }

    void fetchItems()
    {
        // Item names come in mixed case on purpose. The {7} literal in the envelope is "Konu (1",
        // whose open parenthesis would upset the nesting if literals were read as syntax; the
        // items after it prove that the parser kept its place.
        const Response r = parseOne(
            "* 12 fetch (uid 4827 Flags (\\Seen $Forwarded) INTERNALDATE \"17-Jul-1996 02:44:25 -0700\" "
            "RFC822.SIZE 4286 ENVELOPE (\"Wed, 17 Jul 1996\" {7}\r\nKonu (1 NIL ((\"A\" NIL \"a\" \"x.com\")) NIL "
            "NIL NIL NIL NIL NIL \"<id@x>\") MODSEQ (12345) BODY[HEADER.FIELDS (FROM TO)] {9}\r\nFrom: a\r\n "
            "BODY[1.2]<0> \"part\" body[2] NIL X-GM-LABELS (\\Inbox \"Önemli\"))\r\n");
        QVERIFY(r.message);
        const Message &m = *r.message;
        QCOMPARE(m.seq, 12);
        QCOMPARE(m.uid, 4827);
        QCOMPARE(*m.flags, (QStringList{"\\Seen", "$Forwarded"}));
        // hasFlag ignores case: the server sent \Seen and the question is \seen.
        QVERIFY(m.hasFlag(QStringLiteral("\\seen")));
        QVERIFY(!m.hasFlag(QStringLiteral("\\Flagged")));
        QCOMPARE(m.size, 4286);
        // 02:44:25 at seven hours behind UTC is 09:44:25 UTC on the same day. The value is kept in
        // milliseconds since the epoch.
        QCOMPARE(m.internalDate, QDateTime(QDate(1996, 7, 17), QTime(9, 44, 25), Qt::UTC).toMSecsSinceEpoch());
        QCOMPARE(m.sections.value("HEADER.FIELDS (FROM TO)"), QByteArray("From: a\r\n"));
        // The key is the text between the brackets. The <0> that marks a partial answer is not
        // part of it.
        QCOMPARE(m.sections.value("1.2"), QByteArray("part"));
        // A section answered with NIL leaves no entry at all, so callers can tell it from one that
        // is present but empty.
        QVERIFY(!m.sections.contains("2"));
        // BODY followed by a bracket is a section and must not be mistaken for a body structure.
        QVERIFY(!m.structure);

        // Empty flags, zero-length literal, header and whole message in one answer.
        const Response two = parseOne("* 1 FETCH (FLAGS () BODY[HEADER] {0}\r\n BODY[] {2}\r\nhi)\r\n");
        QCOMPARE(*two.message->flags, QStringList{});
        QCOMPARE(two.message->sections.value("HEADER"), QByteArray(""));
        // value() returns an empty array for a missing key too, so the comparison above would pass
        // without any entry; only contains() proves that the zero-length literal was stored.
        QVERIFY(two.message->sections.contains("HEADER"));
        QCOMPARE(two.message->sections.value(""), QByteArray("hi"));
        // An item the server did not send stays unset instead of becoming zero.
        QVERIFY(!two.message->uid);
        // The older RFC822.HEADER item is stored under the same key as BODY[HEADER], so a reader
        // needs to look in one place only.
        QCOMPARE(parseOne("* 1 FETCH (RFC822.HEADER {2}\r\nab)\r\n").message->sections.value("HEADER"), QByteArray("ab"));

        // Three ways for an answer to break off: an item without its value, a list that is not
        // closed, and a quoted string that is not closed.
        QCOMPARE(failureKind([] { parseOne("* 1 FETCH (UID)\r\n"); }), net::ErrorKind::protocol);
        QCOMPARE(failureKind([] { parseOne("* 1 FETCH (UID 3\r\n"); }), net::ErrorKind::protocol);
        QCOMPARE(failureKind([] { parseOne("* 1 FETCH (BODY[] \"unterminated)\r\n"); }), net::ErrorKind::protocol);
    }

    void internalDates_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<qint64>("expected"); // -1: none
        // 08:00 at three hours ahead of UTC is 05:00 UTC.
        QTest::newRow("day padded with a blank") << QByteArray("\" 2-Jan-2025 08:00:00 +0300\"")
                                                 << QDateTime(QDate(2025, 1, 2), QTime(5, 0), Qt::UTC).toMSecsSinceEpoch();
        // Adding the hour and a half to 23:59:59 moves the time to 01:29:59 on the next day, and
        // here into the next year.
        QTest::newRow("month in capitals") << QByteArray("\"31-DEC-2024 23:59:59 -0130\"")
                                           << QDateTime(QDate(2025, 1, 1), QTime(1, 29, 59), Qt::UTC).toMSecsSinceEpoch();
        // A date that can't be read leaves internalDate unset, and the rest of the answer still
        // counts; it is not a protocol error.
        QTest::newRow("no such day") << QByteArray("\"31-Feb-2025 10:00:00 +0000\"") << qint64(-1);
        QTest::newRow("no zone") << QByteArray("\"1-Feb-2025 10:00:00\"") << qint64(-1);
        QTest::newRow("NIL") << QByteArray("NIL") << qint64(-1);
    }
    void internalDates()
    {
        QFETCH(QByteArray, value);
        QFETCH(qint64, expected);
        const Response r = parseOne("* 1 FETCH (UID 1 INTERNALDATE " + value + ")\r\n");
        // The table can't hold an optional as simply as a number, so a negative value stands for
        // "no date" and is turned into nullopt here.
        QCOMPARE(r.message->internalDate, expected < 0 ? std::nullopt : std::optional<qint64>(expected));
    }

    // What servers send for deeply nested mail (Dovecot: over a hundred levels) is read; beyond
    // the limit the answer is refused as ours, not as a report of the server.
    void deepBodyStructure()
    {
        // Wraps one text part in the given number of multiparts, each with a single child, so
        // levels wrappers give levels + 1 parts.
        const auto nested = [](int levels) {
            QByteArray wire = "(\"text\" \"plain\" (\"charset\" \"us-ascii\") NIL NIL \"7bit\" 4 1)";
            for (int i = 0; i < levels; ++i)
                wire = '(' + wire + " \"mixed\" (\"boundary\" \"b" + QByteArray::number(i) + "\") NIL NIL)";
            return "* 1 FETCH (UID 9 BODYSTRUCTURE " + wire + ")\r\n";
        };
        const Response r = parseOne(nested(150));
        const QList<const BodyPart *> parts = r.message->structure->walk();
        QCOMPARE(parts.size(), 151);
        QCOMPARE(parts.last()->mimeType(), QStringLiteral("text/plain"));
        // The outermost multipart has an empty section and every step down adds one "1", so the
        // text part inside 150 wrappers has 150 of them.
        QCOMPARE(parts.last()->section, QStringList(150, QStringLiteral("1")).join(u'.'));
        // failureKind would give only the kind, and refused() has to be checked as well, hence the
        // try block. QFAIL returns from the test if the parser accepts the input.
        try {
            parseOne(nested(300));
            QFAIL("a structure beyond the limit was read");
        } catch (const net::Error &e) {
            QCOMPARE(e.kind(), net::ErrorKind::protocol);
            QVERIFY(e.refused());
        }
    }

    void bodyStructure_data()
    {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<QStringList>("outline");
        QTest::newRow("single part") << QByteArray("(\"TEXT\" \"PLAIN\" (\"CHARSET\" \"utf-8\") NIL NIL \"7BIT\" 42 3)")
                                     << QStringList{"1 text/plain"};
        // Children are numbered from 1 within their parent, and a nested multipart takes a number
        // of its own, so the text part is 1.1 and the PDF is 2.
        QTest::newRow("alternative in mixed")
            << QByteArray("(((\"text\" \"plain\" NIL NIL NIL \"qp\" 10 1)(\"text\" \"html\" NIL NIL NIL \"qp\" 20 2) "
                          "\"alternative\")(\"application\" \"pdf\" (\"name\" \"a.pdf\") NIL NIL \"base64\" 300) \"mixed\")")
            << QStringList{" multipart/mixed", "1 multipart/alternative", "1.1 text/plain", "1.2 text/html",
                           "2 application/pdf"};
        // The multipart inside a forwarded message has no number of its own and repeats the 2 of
        // the message, so two parts share a section here. Its children go on with 2.1 and 2.2.
        QTest::newRow("forwarded message with parts")
            << QByteArray("((\"text\" \"plain\" NIL NIL NIL \"7bit\" 5 1)(\"message\" \"rfc822\" NIL NIL NIL \"7bit\" 900 "
                          "(NIL \"Konu\" NIL NIL NIL NIL NIL NIL NIL NIL) ((\"text\" \"plain\" NIL NIL NIL \"7bit\" 5 1)"
                          "(\"image\" \"png\" NIL \"<c1>\" NIL \"base64\" 50) \"related\") 20) \"mixed\")")
            << QStringList{" multipart/mixed", "1 text/plain", "2 message/rfc822", "2 multipart/related",
                           "2.1 text/plain", "2.2 image/png"};
        // A forwarded message whose body is a single part differs: that part is numbered 2.1, as
        // if it were the first child.
        QTest::newRow("forwarded single-part message")
            << QByteArray("((\"text\" \"plain\" NIL NIL NIL \"7bit\" 5 1)(\"MESSAGE\" \"RFC822\" NIL NIL NIL \"7BIT\" 90 "
                          "(NIL NIL NIL NIL NIL NIL NIL NIL NIL NIL) (\"TEXT\" \"HTML\" NIL NIL NIL \"8BIT\" 9 1) 4) \"MIXED\")")
            << QStringList{" multipart/mixed", "1 text/plain", "2 message/rfc822", "2.1 text/html"};
        QTest::newRow("deep nesting") << QByteArray("(((((\"text\" \"plain\" NIL NIL NIL \"7bit\" 1 1) \"a\") \"b\") \"c\") \"d\")")
                                      << QStringList{" multipart/d", "1 multipart/c", "1.1 multipart/b",
                                                     "1.1.1 multipart/a", "1.1.1.1 text/plain"};
    }
    void bodyStructure()
    {
        QFETCH(QByteArray, wire);
        QFETCH(QStringList, outline);
        const Response r = parseOne("* 1 FETCH (UID 5 BODYSTRUCTURE " + wire + ")\r\n");
        QVERIFY(r.message && r.message->structure);
        // The scope operator is needed because QFETCH declares a local variable called outline,
        // which hides the function.
        QCOMPARE(::outline(*r.message->structure), outline);
    }

    void bodyStructureFields()
    {
        // Extension data of a multipart and of a basic part, upper- and lower-case spellings.
        const Response r = parseOne(
            "* 1 FETCH (BODYSTRUCTURE ((\"TEXT\" \"PLAIN\" (\"CHARSET\" \"iso-8859-9\" \"FORMAT\" \"flowed\") NIL NIL "
            "\"QUOTED-PRINTABLE\" 1234 40 NIL NIL NIL NIL)(\"APPLICATION\" \"OCTET-STREAM\" (\"NAME\" \"x.bin\") \"<part2@x>\" "
            "\"a description\" \"BASE64\" 5000 \"md5sum\" (\"ATTACHMENT\" (\"FILENAME\" \"rapor.pdf\" \"SIZE\" \"3600\")) "
            "\"tr\" \"http://x/y\") \"MIXED\" (\"BOUNDARY\" \"b1\") (\"inline\" NIL) (\"tr\" \"en\") NIL))\r\n");
        const BodyPart &root = *r.message->structure;
        // Parameter names are lower-cased so that later lookups need one spelling only; values
        // such as "b1" are kept.
        QCOMPARE(root.params, (Params{{QStringLiteral("boundary"), QStringLiteral("b1")}}));
        QCOMPARE(root.disposition, QStringLiteral("inline"));
        QCOMPARE(root.children.size(), std::size_t(2));
        const BodyPart &text = root.children[0];
        QCOMPARE(text.mimeType(), QStringLiteral("text/plain"));
        QCOMPARE(text.params, (Params{{QStringLiteral("charset"), QStringLiteral("iso-8859-9")},
                                      {QStringLiteral("format"), QStringLiteral("flowed")}}));
        QCOMPARE(text.encoding, QStringLiteral("quoted-printable"));
        // The size is the number right after the encoding. The 40 behind it is the line count,
        // which text parts have and the application part below lacks.
        QCOMPARE(text.size, 1234);
        QCOMPARE(text.disposition, QString());
        const BodyPart &file = root.children[1];
        QCOMPARE(file.id, QStringLiteral("<part2@x>"));
        QCOMPARE(file.encoding, QStringLiteral("base64"));
        QCOMPARE(file.size, 5000);
        // In a basic part the MD5 field comes before the disposition, while in the multipart above
        // the disposition follows the parameters directly.
        QCOMPARE(file.disposition, QStringLiteral("attachment"));
        QCOMPARE(file.dispositionParams, (Params{{QStringLiteral("filename"), QStringLiteral("rapor.pdf")},
                                                 {QStringLiteral("size"), QStringLiteral("3600")}})); // names lower-cased
        QCOMPARE(file.filename(), QStringLiteral("rapor.pdf"));

        // Not a list where a part should be.
        QCOMPARE(failureKind([] { parseOne("* 1 FETCH (BODYSTRUCTURE (() \"mixed\"))\r\n"); }),
                 net::ErrorKind::protocol);
        QCOMPARE(failureKind([] { parseOne("* 1 FETCH (BODYSTRUCTURE ())\r\n"); }), net::ErrorKind::protocol);
    }

    void filename_data()
    {
        QTest::addColumn<Params>("disposition");
        QTest::addColumn<Params>("type");
        QTest::addColumn<QString>("filename");
        using P = Params;
        // The disposition's filename wins over the name parameter of the type, which is used only
        // when the disposition has none, as in the next row.
        QTest::newRow("plain") << P{{"filename", "a.pdf"}} << P{{"name", "b.pdf"}} << QStringLiteral("a.pdf");
        QTest::newRow("name only") << P{} << P{{"name", "b.pdf"}} << QStringLiteral("b.pdf");
        QTest::newRow("encoded word b") << P{{"filename", "=?UTF-8?B?xZ9pcmtldC5wZGY=?="}} << P{}
                                        << QStringLiteral("şirket.pdf");
        // The blank between two neighbouring encoded words is dropped, and the underscore inside
        // the second one stands for a blank, so exactly one remains.
        QTest::newRow("encoded words q, joined") << P{} << P{{"name", "=?iso-8859-9?Q?=DEubat?= =?iso-8859-9?Q?_raporu.doc?="}}
                                                 << QStringLiteral("Şubat raporu.doc");
        // The form is charset, language and value, parted by apostrophes; the language is empty
        // here. %C3%B6 is ö in UTF-8.
        QTest::newRow("rfc2231 charset") << P{{"filename*", "utf-8''%C3%B6zet%20son.txt"}} << P{}
                                         << QStringLiteral("özet son.txt");
        // Pieces are joined by number, although piece 1 is written first. Only those whose name
        // ends in a star are percent-decoded, and the charset named in piece 0 holds for piece 2
        // as well: in ISO 8859-9, DE is Ş and FD is ı.
        QTest::newRow("rfc2231 continuations")
            << P{{"filename*1", "rt.pdf"}, {"filename*0*", "iso-8859-9'tr'%DEirket%20"}, {"filename*2*", "%FD"}} << P{}
            << QStringLiteral("Şirket rt.pdfı");
        QTest::newRow("rfc2231 before plain") << P{{"filename", "fallback.txt"}, {"filename*", "utf-8'en'real.txt"}} << P{}
                                              << QStringLiteral("real.txt");
        // A charset nobody knows does not lose the name: the bytes C3 A9 are read as UTF-8 and
        // give é.
        QTest::newRow("unknown charset") << P{{"filename*", "x-nonsense''caf%C3%A9"}} << P{} << QStringLiteral("café");
        QTest::newRow("broken encoded word") << P{{"filename", "=?utf-8?B?###?= x"}} << P{} << QStringLiteral("=?utf-8?B?###?= x");
        QTest::newRow("none") << P{} << P{{"charset", "utf-8"}} << QString();
    }
    void filename()
    {
        QFETCH(Params, disposition);
        QFETCH(Params, type);
        QFETCH(QString, filename);
        // The part is filled by hand, so this tests filename() without the parser. The keys in the
        // rows are lower-case, as the parser delivers them.
        BodyPart part;
        part.dispositionParams = disposition;
        part.params = type;
        QCOMPARE(part.filename(), filename);
    }

    void limits()
    {
        // Limits low enough for the edges to be written out by hand; the last accepted and the
        // first refused value are both tried for depth and for literals.
        Limits small;
        small.maxDepth = 8;
        small.maxLiteral = 1000;
        small.maxLine = 200;
        // Nesting beyond the limit fails without building it; a deep bomb as well.
        QCOMPARE(parseValue("((((((((x))))))))", small).items.size(), std::size_t(1));
        // Nine lists inside each other exceed maxDepth by one, while the eight just above still
        // pass.
        QCOMPARE(failureKind([&] { parseValue("(((((((((x)))))))))", small); }), net::ErrorKind::protocol);
        const QByteArray bomb = "* 1 FETCH (BODYSTRUCTURE " + QByteArray(100000, '(') + "\r\n";
        // This uses the default limits because the line is far longer than the 200 characters of
        // maxLine in small, which could then be the cause of the failure instead of the nesting.
        QCOMPARE(failureKind([&] { parseOne(bomb, Limits{}); }), net::ErrorKind::protocol);
        // A literal announced beyond the limit is refused from its announcement alone.
        QByteArray line = "* 1 FETCH (BODY[] {99999999999999}";
        QCOMPARE(failureKind([&] { takeLiteralAnnouncement(line, small); }), net::ErrorKind::protocol);
        // One byte over the limit, and no literal data follows: the refusal must not wait for
        // bytes to arrive.
        QCOMPARE(failureKind([&] { splitResponses("* 1 FETCH (BODY[] {1001}\r\n", small); }), net::ErrorKind::protocol);
        QByteArray fits = "* 1 FETCH (BODY[] {1000}";
        QCOMPARE(takeLiteralAnnouncement(fits, small), 1000);
        // The call also cuts the announcement off the line it is given, which is why these lines
        // are variables and not constants.
        QCOMPARE(fits, QByteArray("* 1 FETCH (BODY[] "));
        // Not announcements.
        for (QByteArray text : {QByteArray("* OK {x}"), QByteArray("* OK {}"), QByteArray("* OK }")})
            QVERIFY(!takeLiteralAnnouncement(text, small));
        // Line length counts every piece of one response.
        QCOMPARE(failureKind([&] { splitResponses("* OK " + QByteArray(300, 'a') + "\r\n", small); }),
                 net::ErrorKind::protocol);
        // The pieces of text around the two literals are about 17, 152 and 149 characters long.
        // Each is below 200, but together they pass 300, so a check of single lines would miss
        // this.
        QCOMPARE(failureKind([&] {
                     splitResponses("* LIST () \"/\" {1}\r\n" + QByteArray(150, 'a') + "{1}\r\n" + QByteArray(150, 'b') + "\r\n",
                                    small);
                 }),
                 net::ErrorKind::protocol);
    }
};


// Supplies a main() with a core application and no GUI. The moc file is included below because the
// class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestImapParser)
#include "test_imap_parser.moc"
