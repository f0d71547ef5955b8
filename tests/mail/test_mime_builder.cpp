/*
 * Builds outgoing mails with buildMime() and checks the two texts it returns: the one submitted
 * and the copy kept as sent, which also names the Bcc recipients. Most tests start from basic(),
 * change the fields of interest, build, and read the result back with the parser, so that builder
 * and parser must agree. Other checks look at the raw bytes, since a tolerant parser would hide
 * them: line lengths, line ends, the chosen encoding and the form of a parameter. The small
 * helpers at the top cut header fields out of the raw text for that.
 */
#include "mail/mime_message.h"
#include "support/mime_fixtures.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTest>

namespace {

// The smallest message the tests build on, with one sender, one recipient and a plain ASCII text,
// and without Cc, Bcc, HTML or attachments. The date is a whole second in UTC because a Date field
// carries no milliseconds; with a fraction the value read back could not equal m.date.
OutgoingMime basic()
{
    OutgoingMime m;
    m.from = {QStringLiteral("Ayşe Yılmaz"), QStringLiteral("ayse@example.com")};
    m.to = {{QString(), QStringLiteral("ali@example.com")}};
    m.subject = QStringLiteral("Hello");
    m.text = QStringLiteral("Hello there\n");
    m.date = QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7), Qt::UTC).toMSecsSinceEpoch();
    return m;
}

// Keeps the line end of the last field: for "A: 1\r\n\r\nx" the empty line is found at 4 and the
// first 6 bytes are returned. The text must contain an empty line.
QByteArray headerBlock(const QByteArray &raw) { return raw.left(raw.indexOf("\r\n\r\n") + 2); }

// The Subject field with its continuation lines.
QByteArray subjectField(const QByteArray &raw)
{
    const QByteArray headers = headerBlock(raw);
    // The search includes the line end before the name, so that "Subject:" inside a value is not
    // found; the 2 skips it again. Subject must therefore not be the first field.
    const qsizetype start = headers.indexOf("\r\nSubject:") + 2;
    qsizetype end = headers.indexOf("\r\n", start);
    // A line that begins with a blank continues the field. The size check stops at the end of the
    // block, where no byte follows the last line end. A continuation that began with a tab would
    // not be followed.
    while (end + 2 < headers.size() && headers[end + 2] == ' ')
        end = headers.indexOf("\r\n", end + 2);
    return headers.mid(start, end + 2 - start);
}

// Header lines (folded continuation lines included) whose name is the given one.
int linesStartingWith(const QByteArray &raw, const QByteArray &prefix)
{
    int n = 0;
    // The body is scanned as well as the headers, so a text line that begins with the prefix would
    // count too. That makes a result of 0 the stronger statement.
    for (const QByteArray &line : raw.split('\n')) {
        if (line.toLower().startsWith(prefix.toLower()))
            ++n;
    }
    return n;
}

// Each byte value three times, 768 bytes in all. NUL, CR, LF and bytes over 127 are among them, so
// the content survives only if the attachment is encoded and no line ends in it are converted.
QByteArray allBytes()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes += char(i);
    return bytes.repeated(3);
}

} // namespace

// The slots share no state: each builds its own message, so any of them can be run alone or moved.
class TestMimeBuilder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void plainMailWithAttachment()
    {
        OutgoingMime m = basic();
        m.attachments = {{QStringLiteral("rapor.pdf"), QStringLiteral("application/pdf"), allBytes()}};
        const BuiltMime built = buildMime(m);
        const MimeMessage back = parsed(built.submitted);
        QVERIFY(back.header(QStringLiteral("Content-Type"))->startsWith(QLatin1String("multipart/mixed")));
        QCOMPARE(back.header(QStringLiteral("MIME-Version")), std::optional<QString>(QStringLiteral("1.0")));
        QCOMPARE(sectionsOf(back), QStringLiteral("1=text/plain 2=application/pdf"));
        // The line feed of the text arrives as CR LF, the line end a mail has on the wire.
        QCOMPARE(back.textBody(), QStringLiteral("Hello there\r\n"));
        // parts() counts from 0 while section ids count from 1: index 1 is the attachment with
        // section "2".
        QCOMPARE(back.parts()[1].disposition, QStringLiteral("attachment"));
        QCOMPARE(back.parts()[1].filename, QStringLiteral("rapor.pdf"));
        QCOMPARE(back.partContent(QStringLiteral("2")), std::optional<QByteArray>(allBytes()));
        QVERIFY(built.submitted.contains("Content-Transfer-Encoding: base64"));
        QCOMPARE(back.from()[0].name, QStringLiteral("Ayşe Yılmaz"));
        QCOMPARE(back.from()[0].email, QStringLiteral("ayse@example.com"));
        QCOMPARE(back.date(), std::optional<qint64>(m.date));
        QCOMPARE(back.messageId(), built.messageId);
        // The id is 32 hexadecimal digits and the domain of the sender's address, in angle
        // brackets. A second build of the same message must give another id, so it cannot be
        // derived from the content alone.
        QVERIFY(QRegularExpression(QStringLiteral("^<[0-9a-f]{32}@example\\.com>$")).match(built.messageId).hasMatch());
        QVERIFY(buildMime(m).messageId != built.messageId);
        // Optional fields are left out when empty.
        QCOMPARE(linesStartingWith(built.sentCopy, "Cc:"), 0);
        QCOMPARE(linesStartingWith(built.sentCopy, "Bcc:"), 0);
        QCOMPARE(linesStartingWith(built.sentCopy, "In-Reply-To:"), 0);
        QCOMPARE(linesStartingWith(built.sentCopy, "References:"), 0);
    }

    void htmlMailWithAttachments()
    {
        OutgoingMime m = basic();
        m.text = QStringLiteral("Düz metin");
        m.html = QStringLiteral("<p>Zengin <b>metin</b></p>");
        // One attachment for each way a type can come in: upper case, which is lowered; empty;
        // malformed; and message/rfc822. The last three all end up as application/octet-stream.
        m.attachments = {{QStringLiteral("a.png"), QStringLiteral("Image/PNG"), QByteArray("png")},
                         {QStringLiteral("b.bin"), QStringLiteral(""), QByteArray("bin")},
                         {QStringLiteral("c.x"), QStringLiteral("not a type"), QByteArray("x")},
                         {QStringLiteral("d.eml"), QStringLiteral("message/rfc822"), QByteArray("Subject: x\r\n\r\ny")}};
        m.inReplyTo = QStringLiteral("<src@example.org>");
        m.references = QStringLiteral("<root@example.org> <src@example.org>");
        const BuiltMime built = buildMime(m);
        const MimeMessage back = parsed(built.submitted);
        // With HTML present the two texts form an alternative that is part 1 as a whole, hence 1.1
        // and 1.2, and the attachments go on with 2. Sent as message/rfc822, part 5 would be
        // opened by the parser and listed with an inner part of its own.
        QCOMPARE(sectionsOf(back), QStringLiteral("1.1=text/plain 1.2=text/html 2=image/png 3=application/octet-stream "
                                                  "4=application/octet-stream 5=application/octet-stream"));
        QCOMPARE(back.textBody(), m.text);
        QCOMPARE(back.htmlBody(), m.html);
        QCOMPARE(back.partContent(QStringLiteral("5")), std::optional<QByteArray>(QByteArray("Subject: x\r\n\r\ny")));
        QCOMPARE(back.inReplyTo(), QStringLiteral("<src@example.org>"));
        QCOMPARE(back.references(), QStringLiteral("<root@example.org> <src@example.org>"));
        QVERIFY(back.header(QStringLiteral("Content-Type"))->startsWith(QLatin1String("multipart/mixed")));
    }

    void transferEncodingOfText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("encoding");
        QTest::newRow("ascii") << QStringLiteral("plain ascii\nsecond line") << QByteArray("7bit");
        QTest::newRow("turkish") << QStringLiteral("Günaydın, şöyle bir ığdır") << QByteArray("quoted-printable");
        // Pure ASCII, yet not sendable as 7bit: a mail line may have at most 998 characters
        // without its line end, and this one has 1200.
        QTest::newRow("ascii line over 998") << QString(1200, u'a') << QByteArray("quoted-printable");
        QTest::newRow("control character") << QStringLiteral("bell\x07") << QByteArray("quoted-printable");
        QTest::newRow("trailing blanks, equals, dots")
            << QStringLiteral("satır =sonu  \n.başında nokta\n") << QByteArray("quoted-printable");
    }
    void transferEncodingOfText()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, encoding);
        OutgoingMime m = basic();
        m.text = text;
        const BuiltMime built = buildMime(m);
        // The two header lines must follow each other directly, which ties the encoding to the
        // text part and not to some other part.
        QVERIFY(built.submitted.contains("Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: " +
                                         encoding + "\r\n"));
        QString expected = text;
        expected.replace(u'\n', QLatin1String("\r\n"));
        QCOMPARE(parsed(built.submitted).textBody(), expected);
        // Splitting at the line feed leaves the CR on each piece: a full quoted-printable line of
        // 76 characters measures 77 here. The header lines are held to the same limit, since the
        // whole message is split.
        for (const QByteArray &line : built.submitted.split('\n'))
            QVERIFY2(line.size() <= (encoding == "7bit" ? 1000 : 78), line.constData());
    }

    void bccOnlyInSentCopy()
    {
        OutgoingMime m = basic();
        m.cc = {{QStringLiteral("Cem"), QStringLiteral("cem@example.com")}};
        m.bcc = {{QStringLiteral("Gizli Kişi"), QStringLiteral("gizli@example.com")},
                 {QString(), QStringLiteral("ikinci@example.com")}};
        const BuiltMime built = buildMime(m);
        // The addresses are searched in all the bytes, not just in a Bcc field, so that a hidden
        // recipient turning up in any other place fails as well.
        QVERIFY(!built.submitted.contains("gizli@example.com"));
        QVERIFY(!built.submitted.contains("ikinci@example.com"));
        QVERIFY(!parsed(built.submitted).header(QStringLiteral("Bcc")));
        const MimeMessage copy = parsed(built.sentCopy);
        const std::optional<QString> bcc = copy.header(QStringLiteral("Bcc"));
        QVERIFY(bcc && bcc->contains(QLatin1String("gizli@example.com")) && bcc->contains(QLatin1String("ikinci@example.com")));
        QCOMPARE(copy.cc()[0].email, QStringLiteral("cem@example.com"));
        // Apart from that one field the two texts are the same message.
        QByteArray withoutBcc = built.sentCopy;
        // Cuts the field out of the copy, from its name to the line end after the second address.
        // Going by the last address instead of the first line end takes folded lines along, so
        // "ikinci" has to stay the last Bcc recipient.
        const qsizetype at = withoutBcc.indexOf("\r\nBcc:") + 2;
        const qsizetype end = withoutBcc.indexOf("\r\n", withoutBcc.indexOf("ikinci@example.com")) + 2;
        withoutBcc.remove(at, end - at);
        // Byte equality also means that both texts share the Message-ID; they must come from one
        // build and cannot be made by building twice.
        QCOMPARE(withoutBcc, built.submitted);
    }

    void crlfEverywhere()
    {
        OutgoingMime m = basic();
        // All three kinds of line end in one text. Each has to become exactly one CR LF; the pair
        // must not turn into two.
        m.text = QStringLiteral("bare lf\nbare cr\rboth\r\nend");
        m.html = QStringLiteral("<p>a</p>\n<p>b</p>\r");
        m.attachments = {{QStringLiteral("f.txt"), QStringLiteral("text/plain"), QByteArray(500, 'x')}};
        for (const QByteArray &raw : {buildMime(m).submitted, buildMime(m).sentCopy}) {
            for (qsizetype i = 0; i < raw.size(); ++i) {
                if (raw[i] == '\n')
                    QVERIFY2(i > 0 && raw[i - 1] == '\r', "bare LF");
                if (raw[i] == '\r')
                    QVERIFY2(i + 1 < raw.size() && raw[i + 1] == '\n', "bare CR");
            }
            // With HTML and an attachment the message is a multipart, so it has to finish with the
            // closing boundary and a line end.
            QVERIFY(raw.endsWith("--\r\n"));
        }
        QCOMPARE(parsed(buildMime(m).submitted).textBody(), QStringLiteral("bare lf\r\nbare cr\r\nboth\r\nend"));
    }

    void subjects_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<bool>("encoded");
        QTest::newRow("ascii") << QStringLiteral("Weekly report") << false;
        QTest::newRow("long ascii folds at blanks")
            << QStringLiteral("This is a rather long subject line that certainly needs folding somewhere in the middle of it")
            << false;
        QTest::newRow("turkish, long")
            << QStringLiteral("Çok önemli: İstanbul toplantısı ığdır şöför güneş ÇĞİÖŞÜ çğıöşü ve uzun bir konu satırı devam ediyor")
            << true;
        // Plain ASCII that a reader would take for an encoded word and decode. It has to be
        // encoded itself so that the literal text comes back.
        QTest::newRow("looks like an encoded word") << QStringLiteral("=?utf-8?B?SGk=?= literal") << true;
        // Each character is four bytes, which Q encoding writes as 12 characters. With 10
        // characters of opening and 2 of closing, five of them make a word of 72; a sixth would
        // pass the limit of 75, so 30 need at least six words.
        QTest::newRow("four-byte characters") << QString::fromUtf8("\xf0\x9f\x98\x80").repeated(30) << true;
        QTest::newRow("spaces kept") << QStringLiteral("a  b ç") << true;
    }
    void subjects()
    {
        QFETCH(QString, subject);
        QFETCH(bool, encoded);
        OutgoingMime m = basic();
        m.subject = subject;
        const QByteArray raw = buildMime(m).submitted;
        QCOMPARE(parsed(raw).subject(), subject);
        const QByteArray field = subjectField(raw);
        // Checked in both directions: a subject that needs no encoding must stay readable in the
        // raw text.
        QCOMPARE(field.contains("=?utf-8?Q?"), encoded);
        QVERIFY(!field.contains("?B?") || subject.contains(QLatin1String("?B?")));
        const QByteArray headers = headerBlock(raw);
        for (const QByteArray &line : headers.split('\n'))
            QVERIFY2(line.size() <= 79, line.constData()); // 78 and the CR
        const QRegularExpression word(QStringLiteral("=\\?utf-8\\?Q\\?[^?]*\\?="));
        // 75 characters is the longest an encoded word may be, delimiters included. All header
        // fields are searched, so the encoded sender name is measured too. The loop has no step
        // expression because next() advances the iterator.
        for (auto it = word.globalMatch(QString::fromLatin1(headers)); it.hasNext();)
            QVERIFY(it.next().capturedLength() <= 75);
    }

    void headerInjectionIsDefused()
    {
        OutgoingMime m = basic();
        // Every field that takes free text gets a line break followed by a Bcc line. Each has its
        // own number in the address, so a failure shows which field let the break through.
        m.subject = QStringLiteral("Hi\r\nBcc: evil1@example.com");
        m.from.name = QStringLiteral("Ali\r\nBcc: evil2@example.com");
        m.to = {{QStringLiteral("Veli\nBcc: evil3@example.com"), QStringLiteral("veli@example.com\r\nBcc: evil4@example.com")}};
        m.inReplyTo = QStringLiteral("<a@b>\r\nBcc: evil5@example.com");
        m.references = QStringLiteral("<a@b>\nBcc: evil6@example.com");
        m.attachments = {{QStringLiteral("x\r\nBcc: evil7@example.com.txt"),
                          QStringLiteral("text/plain\r\nBcc: evil8@example.com"), QByteArray("x")}};
        const BuiltMime built = buildMime(m);
        for (const QByteArray &raw : {built.submitted, built.sentCopy}) {
            // basic() sets no Bcc recipient, so even the sent copy, which may carry the field,
            // must have none here.
            QCOMPARE(linesStartingWith(raw, "Bcc:"), 0);
            const MimeMessage back = parsed(raw);
            QVERIFY(!back.header(QStringLiteral("Bcc")));
            // CR and LF each become a blank, hence the two blanks after "Hi". The rest stays part
            // of the subject instead of being cut off.
            QCOMPARE(back.subject(), QStringLiteral("Hi  Bcc: evil1@example.com"));
            QCOMPARE(back.to().size(), 1);
            QCOMPARE(back.parts()[1].filename, QStringLiteral("x  Bcc: evil7@example.com.txt"));
            // A type with a line break in it is not repaired but replaced as a whole by
            // application/octet-stream, like the malformed type in htmlMailWithAttachments().
            QCOMPARE(back.parts()[1].mime, QStringLiteral("application/octet-stream"));
        }
    }

    void displayNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("atoms") << QStringLiteral("Ali Veli");
        // An unquoted comma would end the address and begin another, giving three recipients in
        // place of two.
        QTest::newRow("comma") << QStringLiteral("Doe, John");
        QTest::newRow("quotes and backslash") << QStringLiteral("The \"Boss\" \\ Jr.");
        QTest::newRow("angle brackets and at") << QStringLiteral("x <y@z> @w");
        QTest::newRow("turkish with comma") << QStringLiteral("Yılmaz, Ayşe");
        QTest::newRow("encoded-word look-alike") << QStringLiteral("=?utf-8?Q?abc?=");
        QTest::newRow("long turkish")
            << QStringLiteral("Çok Uzun İsimli Kişi Şükrü Öztürk Ğüzelyurt İlçesi Müdürlüğü Genel Sekreterliği");
    }
    void displayNames()
    {
        QFETCH(QString, name);
        OutgoingMime m = basic();
        // The second recipient is there to notice a name that is not closed properly: it would
        // swallow the next address or change the count.
        m.to = {{name, QStringLiteral("first@example.com")}, {QStringLiteral("İkinci"), QStringLiteral("second@example.com")}};
        const MimeMessage back = parsed(buildMime(m).submitted);
        QCOMPARE(back.to().size(), 2);
        QCOMPARE(back.to()[0].name, name);
        QCOMPARE(back.to()[0].email, QStringLiteral("first@example.com"));
        QCOMPARE(back.to()[1].name, QStringLiteral("İkinci"));
    }

    void attachmentFilenames_data()
    {
        QTest::addColumn<QString>("filename");
        QTest::addColumn<QByteArray>("form");
        QTest::newRow("ascii") << QStringLiteral("report 2025.pdf") << QByteArray("filename=\"report 2025.pdf\"");
        // A name outside ASCII takes the extended form with its charset in front and its UTF-8
        // bytes percent-encoded: U+015F is C5 9F.
        QTest::newRow("short turkish") << QStringLiteral("ş.txt") << QByteArray("filename*=utf-8''%C5%9F.txt");
        // Too long for one line, so the name is split into numbered pieces, filename*0*,
        // filename*1* and so on. Just the start of the first is compared; the round trip checks
        // the rest.
        QTest::newRow("long turkish, continuations")
            << QStringLiteral("Çizelge Şubat 2025 — çok uzun bir dosya adı ki devam satırları gereksin.xlsx")
            << QByteArray("filename*0*=utf-8''%C3%87izelge");
        // A quotation mark also selects the extended form and is written as %22, so no backslash
        // escape has to be understood by the reader.
        QTest::newRow("quote in name") << QStringLiteral("a\"b.txt") << QByteArray("filename*=utf-8''a%22b.txt");
    }
    void attachmentFilenames()
    {
        QFETCH(QString, filename);
        QFETCH(QByteArray, form);
        OutgoingMime m = basic();
        m.attachments = {{filename, QStringLiteral("application/octet-stream"), QByteArray("data")}};
        const QByteArray raw = buildMime(m).submitted;
        QVERIFY2(raw.contains(form), raw.constData());
        const MimeMessage back = parsed(raw);
        QCOMPARE(back.parts()[1].filename, filename);
        for (const QByteArray &line : raw.split('\n'))
            QVERIFY2(line.size() <= 79, line.constData());
    }
};

QTEST_GUILESS_MAIN(TestMimeBuilder)
#include "test_mime_builder.moc"
