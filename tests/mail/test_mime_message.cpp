/*
 * Feeds hand-written raw messages to the MIME parser and compares what its accessors return:
 * decoded subjects, addresses and dates, the numbered parts, their content, and the text and HTML
 * bodies. Inputs are mostly written with plain line feeds and passed through crlf(), so the
 * expected texts contain CR LF where a line end belongs to the content. Much of it is about mail
 * that breaks the rules, such as wrong or missing charsets and damaged header lines, where the
 * parser should still deliver what can be read. The last test covers size, depth and count limits,
 * beyond which a message is refused or read in a simpler form.
 */
#include "mail/mime_message.h"
#include "support/mime_fixtures.h"

#include <QDateTime>
#include <QStringList>
#include <QTest>

class TestMimeMessage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void subjects_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QString>("expected");
        QTest::newRow("utf-8 base64") << QByteArray("Subject: =?UTF-8?B?xLDFn2xlbSB0YW1hbWxhbmTEsQ==?=")
                                      << QStringLiteral("İşlem tamamlandı");
        // In Q encoding the underscore stands for a blank. The bytes DE, FE, F0 and FD are the
        // Turkish letters of ISO-8859-9.
        QTest::newRow("iso-8859-9 q") << QByteArray("Subject: =?ISO-8859-9?Q?=DE=FEk_=F0=FD?=")
                                      << QStringLiteral("Şşk ğı");
        // White space between two encoded words is not part of the text, so the fold disappears.
        // The blank in the result comes from the underscore that opens the second word.
        QTest::newRow("windows-1254 q, folded, joined words")
            << QByteArray("Subject: =?windows-1254?Q?G=FCnayd=FDn?=\n =?windows-1254?Q?_d=FCnya?=")
            << QStringLiteral("Günaydın dünya");
        // Next to plain text, in contrast, the blanks around an encoded word count and are kept.
        QTest::newRow("mixed plain and encoded") << QByteArray("Subject: Re: =?utf-8?Q?=C3=A7ay?= saati")
                                                 << QStringLiteral("Re: çay saati");
        // The literal is split before "ek" because a hexadecimal escape takes as many digits as
        // follow: "\xa7ek" would read the e as a third digit. Other literals in these tests are
        // split for the same reason.
        QTest::newRow("undeclared 8-bit utf-8") << QByteArray("Subject: \xc3\xa7i\xc3\xa7" "ek")
                                                << QStringLiteral("çiçek");
        QTest::newRow("absent") << QByteArray("X-Other: 1") << QStringLiteral("");
        // İ (C4 B0) split between two words, each padded on its own.
        QTest::newRow("character split between words") << QByteArray("Subject: =?utf-8?B?xA==?=\n =?utf-8?B?sMWfbGVt?=")
                                                       << QStringLiteral("İşlem");
        QTest::newRow("base64 without padding") << QByteArray("Subject: =?utf-8?B?xLDFn2xlbQ?=") << QStringLiteral("İşlem");
        // The first word never closes, so it stays as literal text, and the search has to start
        // anew inside it to find the valid one. The blank between them stays, since the first is
        // not an encoded word.
        QTest::newRow("broken word, then a valid one")
            << QByteArray("Subject: =?utf-8?Q?bozuk =?utf-8?Q?=C3=A7ay?=") << QStringLiteral("=?utf-8?Q?bozuk çay");
        // Strictly in ISO-8859-1 the bytes FE and F0 are the Icelandic thorn and eth. They are
        // read as the Turkish letters that the Windows-1254 table has in those places.
        QTest::newRow("latin-1 look-alikes") << QByteArray("Subject: =?iso-8859-1?Q?Ba=FEvuru_ya=F0mur?=")
                                             << QStringLiteral("Başvuru yağmur");
    }
    void subjects()
    {
        QFETCH(QByteArray, header);
        QFETCH(QString, expected);
        // Of the two line feeds after the header the first ends the field and the second makes the
        // empty line before the body, so a row must not bring its own final line feed.
        const MimeMessage m = parsed(crlf("From: a@example.com\n") + crlf(header.constData()) + crlf("\n\nbody\n"));
        QCOMPARE(m.subject(), expected);
    }

    void addressesAndHeaders()
    {
        // Several rules in one message: a quoted comma in a name, raw UTF-8 in a name, a group in
        // To, a folded recipient list, blanks around an id, and a References field over two lines.
        const MimeMessage m = parsed(crlf("From: \"Y\xc4\xb1lmaz, Ay\xc5\x9f" "e\" <Ayse@Example.com>\n"
                                          "To: a@example.com, \"B, C\" <b@example.com>,\n"
                                          "  Takim: d@example.com, e@example.com;\n"
                                          "Cc: =?utf-8?Q?=C3=87a=C4=9Fr=C4=B1?= <c@example.com>\n"
                                          "Reply-To: r@example.com\n"
                                          "Message-ID:  <abc@example.com> \n"
                                          "In-Reply-To: <p@example.com>\n"
                                          "References: <o@example.com>\n <p@example.com>\n"
                                          "List-Id: =?utf-8?Q?x?= <list.example.com>\n"
                                          "Subject: s\n\nbody\n"));
        QCOMPARE(m.from().size(), 1);
        QCOMPARE(m.from()[0].name, QStringLiteral("Yılmaz, Ayşe"));
        // The address is returned in the letter case it was written in, so a caller that compares
        // addresses has to deal with the case itself.
        QCOMPARE(m.from()[0].email, QStringLiteral("Ayse@Example.com"));
        QStringList to;
        // Joined as "name|address" so that one comparison covers order, count and names. The group
        // "Takim" dissolves into its two members, and its own name appears nowhere.
        for (const MimeAddress &a : m.to())
            to << a.name + u'|' + a.email;
        QCOMPARE(to, (QStringList{QStringLiteral("|a@example.com"), QStringLiteral("B, C|b@example.com"),
                                  QStringLiteral("|d@example.com"), QStringLiteral("|e@example.com")}));
        QCOMPARE(m.cc().size(), 1);
        QCOMPARE(m.cc()[0].name, QStringLiteral("Çağrı"));
        QCOMPARE(m.replyTo()[0].email, QStringLiteral("r@example.com"));
        // The blanks around the value are gone but the angle brackets are kept, as they are for
        // In-Reply-To and References.
        QCOMPARE(m.messageId(), QStringLiteral("<abc@example.com>"));
        QCOMPARE(m.inReplyTo(), QStringLiteral("<p@example.com>"));
        QCOMPARE(m.references(), QStringLiteral("<o@example.com> <p@example.com>"));
        // Raw header values: case-insensitive name, unfolded, encoded words left alone.
        QCOMPARE(m.header(QStringLiteral("list-id")), std::optional<QString>(QStringLiteral("=?utf-8?Q?x?= <list.example.com>")));
        QVERIFY(!m.header(QStringLiteral("List-Unsubscribe")));
        QVERIFY(m.to().size() && m.header(QStringLiteral("To")));

        // A bounce's sender without an address keeps its name; names decode as subjects do.
        const MimeMessage bounce = parsed(crlf("From: Mail Delivery System <>\n"
                                               "To: =?utf-8?B?QXnF?= =?utf-8?B?n2U=?= <ayse@example.com>\n\nx\n"));
        QCOMPARE(bounce.from().size(), 1);
        QCOMPARE(bounce.from()[0].name, QStringLiteral("Mail Delivery System"));
        QCOMPARE(bounce.from()[0].email, QStringLiteral(""));
        QCOMPARE(bounce.to()[0].name, QStringLiteral("Ayşe"));
        // A blank between the angle brackets is still no address, and the quoted name is kept
        // without its quotation marks.
        QCOMPARE(parsed(crlf("From: \"Posta Sunucusu\" < >\n\nx\n")).from()[0].name, QStringLiteral("Posta Sunucusu"));
    }

    void receivedDates()
    {
        const MimeMessage m = parsed(crlf("Received: from relay by mx; Tue, 1 Jul 2025 12:00:00 +0300\n"
                                          "Received: from a by relay; Tue, 1 Jul 2025 11:59:00 +0300\n\nx\n"));
        // The topmost Received field counts, because each server puts its own above the earlier
        // ones. 12:00 at +0300 is 09:00 UTC; the lower field would give 08:59.
        QCOMPARE(m.receivedDate(), QDateTime(QDate(2025, 7, 1), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch());
        // The field is there but has no date after a semicolon, so the result is empty instead of
        // some default time.
        QCOMPARE(parsed(crlf("Received: by mx (no date)\n\nx\n")).receivedDate(), std::nullopt);
    }

    void dates_data()
    {
        QTest::addColumn<QByteArray>("header");
        // Since any negative value stands for "none", a date before 1970 cannot be written as a
        // row here.
        QTest::addColumn<qint64>("expected"); // -1: none
        // The offset is subtracted to get UTC: 12:34:56 at +0300 is 09:34:56.
        QTest::newRow("offset") << QByteArray("Date: Tue, 1 Jul 2025 12:34:56 +0300")
                                << QDateTime(QDate(2025, 7, 1), QTime(9, 34, 56), Qt::UTC).toMSecsSinceEpoch();
        QTest::newRow("no weekday, zone name") << QByteArray("Date: 2 Jan 2024 08:00:00 GMT")
                                               << QDateTime(QDate(2024, 1, 2), QTime(8, 0), Qt::UTC).toMSecsSinceEpoch();
        QTest::newRow("absent") << QByteArray("X-Date: none") << qint64(-1);
        QTest::newRow("unreadable") << QByteArray("Date: yesterday-ish") << qint64(-1);
        QTest::newRow("empty") << QByteArray("Date: ") << qint64(-1);
    }
    void dates()
    {
        QFETCH(QByteArray, header);
        QFETCH(qint64, expected);
        const MimeMessage m = parsed(crlf("From: a@example.com\n") + crlf(header.constData()) + crlf("\n\nx\n"));
        // A missing, an empty and an unreadable Date all give an empty optional, so callers can
        // tell them from the epoch, which is 0.
        if (expected < 0)
            QCOMPARE(m.date(), std::optional<qint64>());
        else
            QCOMPARE(m.date(), std::optional<qint64>(expected));
    }

    // The section ids of a nested message equal what an IMAP server numbers in BODYSTRUCTURE:
    // (("text" "plain")("text" "html") "alternative")            1.1 1.2
    // ("message" "rfc822" … (("text" "plain")("application" "pdf") "mixed"))  2, 2.1 2.2
    // ("image" "png")                                              3
    // ("message" "rfc822" … ("text" "plain"))                      4, 4.1
    void nestedSections()
    {
        // The boundaries are nested three deep, with an embedded message that is itself a
        // multipart and a second one that is not. Each part's final line end belongs to the
        // boundary line after it, so "Dış metin" is expected without one.
        const MimeMessage m = parsed(crlf("From: a@example.com\n"
                                          "Subject: nested\n"
                                          "MIME-Version: 1.0\n"
                                          "Content-Type: multipart/mixed; boundary=\"outer\"\n\n"
                                          "--outer\n"
                                          "Content-Type: multipart/alternative; boundary=\"alt\"\n\n"
                                          "--alt\n"
                                          "Content-Type: text/plain; charset=utf-8\n\n"
                                          "D\xc4\xb1\xc5\x9f metin\n"
                                          "--alt\n"
                                          "Content-Type: text/html; charset=utf-8\n\n"
                                          "<p>D\xc4\xb1\xc5\x9f</p>\n"
                                          "--alt--\n"
                                          "--outer\n"
                                          "Content-Type: message/rfc822\n"
                                          "Content-Disposition: attachment; filename=\"fwd.eml\"\n\n"
                                          "From: b@example.com\n"
                                          "Subject: inner\n"
                                          "Content-Type: multipart/mixed; boundary=\"inner\"\n\n"
                                          "--inner\n"
                                          "Content-Type: text/plain\n\n"
                                          "inner text\n"
                                          "--inner\n"
                                          "Content-Type: application/pdf; name=\"a.pdf\"\n"
                                          "Content-Disposition: attachment\n"
                                          "Content-Transfer-Encoding: base64\n\n"
                                          "JVBERi0=\n"
                                          "--inner--\n"
                                          "--outer\n"
                                          "Content-Type: image/png\n"
                                          "Content-Disposition: inline\n"
                                          "Content-ID: <logo@x>\n"
                                          "Content-Transfer-Encoding: base64\n\n"
                                          "iVBORw0KGgoA\nAWJpbmFyeQ==\n"
                                          "--outer\n"
                                          "Content-Type: message/rfc822\n\n"
                                          "From: c@example.com\n"
                                          "Subject: single\n\n"
                                          "single body\n"
                                          "--outer--\n"));
        QCOMPARE(sectionsOf(m), QStringLiteral("1.1=text/plain 1.2=text/html 2=message/rfc822 2.1=text/plain "
                                               "2.2=application/pdf 3=image/png 4=message/rfc822 4.1=text/plain"));
        // The body comes from the outer alternative, never from the attached message.
        QCOMPARE(m.textBody(), QStringLiteral("Dış metin"));
        QCOMPARE(m.htmlBody(), QStringLiteral("<p>Dış</p>"));
        // The list is flat and in document order, so index and section differ: 0 and 1 are 1.1 and
        // 1.2, 2 is the embedded message "2", 3 and 4 are 2.1 and 2.2, and 5 is the image "3".
        const QList<MimePart> parts = m.parts();
        QCOMPARE(parts[2].disposition, QStringLiteral("attachment"));
        QCOMPARE(parts[2].filename, QStringLiteral("fwd.eml"));
        // This part's Content-Disposition has no filename, so the name parameter of its
        // Content-Type is used.
        QCOMPARE(parts[4].filename, QStringLiteral("a.pdf"));
        QCOMPARE(parts[5].disposition, QStringLiteral("inline"));
        QCOMPARE(parts[5].contentId, QStringLiteral("<logo@x>"));
        // Octets as IMAP counts them: CRLF inside the content, not the one before the boundary.
        QCOMPARE(parts[5].size, qint64(QByteArray("iVBORw0KGgoA\r\nAWJpbmFyeQ==").size()));
        // The length is given because the content holds a NUL byte, at which a QByteArray made
        // from the bare literal would stop: 8 + 2 + 6 = 16 bytes.
        QCOMPARE(m.partContent(QStringLiteral("3")), std::optional<QByteArray>(QByteArray("\x89PNG\r\n\x1a\n\x00\x01" "binary", 16)));
        // A section id reaches into an embedded message: 2.2 is the second part of the message
        // that is part 2, here with its base64 undone.
        QCOMPARE(m.partContent(QStringLiteral("2.2")), std::optional<QByteArray>(QByteArray("%PDF-")));
        // An embedded message's content is the whole message, headers included.
        const QByteArray embedded = m.partContent(QStringLiteral("4")).value_or(QByteArray());
        QVERIFY(embedded.contains("Subject: single"));
        QVERIFY(embedded.contains("single body"));
        // The outer multipart has four parts; asking for a fifth gives an empty optional, not an
        // empty array.
        QVERIFY(!m.partContent(QStringLiteral("5")));
        QVERIFY(!m.partContent(QStringLiteral("1"))); // a multipart is not a leaf
    }

    void singlePartSections_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("sections");
        // A message that is no multipart still has one part, numbered 1.
        QTest::newRow("plain") << crlf("From: a@example.com\n\nhello\n") << QStringLiteral("1=text/plain");
        QTest::newRow("html only") << crlf("Content-Type: text/html\n\n<b>x</b>\n") << QStringLiteral("1=text/html");
        // The embedded message is part 1 and its text 1.1, the same nesting as inside a multipart.
        QTest::newRow("top-level rfc822") << crlf("Content-Type: message/rfc822\n\nSubject: i\n\nx\n")
                                          << QStringLiteral("1=message/rfc822 1.1=text/plain");
    }
    void singlePartSections()
    {
        QFETCH(QByteArray, raw);
        QFETCH(QString, sections);
        QCOMPARE(sectionsOf(parsed(raw)), sections);
    }

    void bodies_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("html");
        // The equals sign at the line end is a soft break: it vanishes together with the line end
        // and joins the word. With nothing but HTML in the mail the text body stays empty and is
        // not made from the HTML.
        QTest::newRow("html only, quoted-printable iso-8859-9")
            << crlf("Content-Type: text/html; charset=iso-8859-9\nContent-Transfer-Encoding: quoted-printable\n\n"
                    "<p>=DE=FEk =\nha=F0=FD</p>")
            << QString() << QStringLiteral("<p>Şşk hağı</p>");
        // The charset name is accepted in quotes and in any letter case.
        QTest::newRow("windows-1254 8bit") << crlf("Content-Type: text/plain; charset=\"Windows-1254\"\n\nG\xfcnayd\xfdn")
                                           << QStringLiteral("Günaydın") << QString();
        QTest::newRow("base64 utf-8") << crlf("Content-Type: text/plain; charset=UTF-8\n"
                                              "Content-Transfer-Encoding: base64\n\nxLDFn2xlbSB0YW1hbWxhbmTEsQ==\n")
                                      << QStringLiteral("İşlem tamamlandı") << QString();
        // An unknown charset name does not lose the text: bytes that are valid UTF-8 are read as
        // such.
        QTest::newRow("unknown charset, utf-8 bytes")
            << crlf("Content-Type: text/plain; charset=x-nonesuch\n\n\xc3\xa7" "ay") << QStringLiteral("çay") << QString();
        // With no charset given and bytes that are not valid UTF-8, the text is read with the
        // Turkish table, where E7 and FE are ç and ş.
        QTest::newRow("undeclared 8-bit, not utf-8") << crlf("Content-Type: text/plain\n\n\xe7" "ay \xfe" "ey")
                                                     << QStringLiteral("çay şey") << QString();
        // A declared ISO-8859-1 is not taken literally: F0, FD and DE give Turkish letters, the
        // same choice as for encoded words in subjects.
        QTest::newRow("latin-1 declared, windows-1254 bytes")
            << crlf("Content-Type: text/plain; charset=ISO-8859-1\n\nDa\xf0\xfdt\xfdm \xdeubesi") << QStringLiteral("Dağıtım Şubesi")
            << QString();
        // E9 is é in both tables, so reading Latin-1 as Windows-1254 does no harm to text like
        // this.
        QTest::newRow("latin-1 without turkish letters") << crlf("Content-Type: text/plain; charset=iso-8859-1\n\ncaf\xe9")
                                                         << QStringLiteral("café") << QString();
        QTest::newRow("bare text type is text/plain")
            << crlf("Content-Type: text; charset=iso-8859-9\n\n\xdeubat") << QStringLiteral("Şubat") << QString();
        QTest::newRow("other text subtype read as plain text")
            << crlf("Content-Type: text/x-log\n\nsatir 1") << QStringLiteral("satir 1") << QString();
        // Every inline text part of a mixed mail, in order; an alternative counts once.
        QTest::newRow("alternative, then a plain footer")
            << crlf("Content-Type: multipart/mixed; boundary=m\n\n--m\nContent-Type: multipart/alternative; boundary=a\n\n"
                    "--a\nContent-Type: text/plain\n\nMerhaba\n--a\nContent-Type: text/html\n\n<p>Merhaba</p>\n--a--\n"
                    "--m\nContent-Type: text/plain\nContent-Disposition: inline\n\nListe <alt>\n--m--\n")
            << QStringLiteral("Merhaba\n\nListe <alt>") << QStringLiteral("<p>Merhaba</p>\n<div>Liste &lt;alt&gt;</div>");
        // The parts are joined with an empty line between them, and text subtypes other than plain
        // join in as they are. The HTML body stays empty as long as no part is HTML.
        QTest::newRow("several plain parts and an enriched one")
            << crlf("Content-Type: multipart/mixed; boundary=m\n\n--m\nContent-Type: text/plain\n\nbir\n--m\n"
                    "Content-Type: text/enriched\n\niki\n--m\nContent-Type: text/rfc822-headers\n\nSubject: uc\n--m--\n")
            << QStringLiteral("bir\n\niki\n\nSubject: uc") << QString();
        // As soon as HTML and plain parts stand side by side, both bodies must be complete: the
        // HTML part is turned into text for the one, and the plain part is wrapped in a div for
        // the other. Compare the first row, where HTML alone leaves the text empty.
        QTest::newRow("html part, then a plain part")
            << crlf("Content-Type: multipart/mixed; boundary=m\n\n--m\nContent-Type: text/html\n\n<p>Bir</p>\n"
                    "--m\nContent-Type: text/plain\n\niki\n--m--\n")
            << QStringLiteral("Bir\n\niki") << QStringLiteral("<p>Bir</p>\n<div>iki</div>");
        // The text of a forwarded message is a fallback. In nestedSections() the outer mail has
        // text of its own, and there the embedded text stays out.
        QTest::newRow("embedded message only when there is no text of its own")
            << crlf("Content-Type: multipart/mixed; boundary=m\n\n--m\nContent-Type: message/rfc822\n\n"
                    "Subject: ic\n\nic metin\n--m--\n")
            << QStringLiteral("ic metin") << QString();
        // The type alone would make this part the body; the attachment disposition keeps it out,
        // and nothing takes its place.
        QTest::newRow("attachment text is no body")
            << crlf("Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n"
                    "Content-Disposition: attachment; filename=notes.txt\n\nnot the body\n--b--\n")
            << QString() << QString();
    }
    void bodies()
    {
        QFETCH(QByteArray, raw);
        QFETCH(QString, text);
        QFETCH(QString, html);
        const MimeMessage m = parsed(raw);
        // Rows write QString() for "no such body", while the comparison is made with an empty
        // string.
        QCOMPARE(m.textBody(), text.isNull() ? QStringLiteral("") : text);
        QCOMPARE(m.htmlBody(), html.isNull() ? QStringLiteral("") : html);
    }

    // A header block no parser reads is still a message: the fields that can be read, and its
    // other lines with the rest as its text.
    void unreadableHeaders_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("text");
        // The unreadable line becomes the first line of the text, directly before the body. The
        // empty line that ends the headers is not carried over.
        QTest::newRow("first line is no field") << crlf("bozuk satir\nSubject: x\n\ngövde\n") << QStringLiteral("x")
                                                << QStringLiteral("bozuk satir\r\ngövde\r\n");
        QTest::newRow("first line is no field, then Subject :") << crlf("bozuk satir\nSubject : x\n\ngövde\n")
                                                                << QStringLiteral("x") << QStringLiteral("bozuk satir\r\ngövde\r\n");
        // An indented line normally continues the field above it. With no field above there is
        // nothing to continue, so it goes to the text with its indentation intact.
        QTest::newRow("continuation before any field") << crlf(" girinti: x\nSubject: y\n\ngövde\n") << QStringLiteral("y")
                                                       << QStringLiteral(" girinti: x\r\ngövde\r\n");
        // Without any field the whole input is the text and the subject is empty; no line is lost
        // for want of an empty line.
        QTest::newRow("no field at all, no empty line") << crlf("yalnizca metin\nikinci satir\n") << QString()
                                                        << QStringLiteral("yalnizca metin\r\nikinci satir\r\n");
        // A value wrapped without indentation in the middle: the line belongs to the field before.
        QTest::newRow("broken line between fields")
            << crlf("Subject: uzun bir\nkonu satiri\nContent-Type: text/plain; charset=utf-8\n\ngövde\n")
            << QStringLiteral("uzun bir konu satiri") << QStringLiteral("gövde\r\n");
    }

    // The fields after a broken line are kept, in a whole message and in a header block alone;
    // a field written with white space before its colon (the obsolete syntax) is a field, never a
    // broken line folded into the one before (a bogus recipient, an empty subject).
    void fieldsAfterABrokenLine_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("subject");
        const QByteArray header = "From: Ali <ali@ornek.com>\nSubject: Teklif\n=?utf-8?q?bozuk?= satir\n"
                                  "To: Veli <veli@ornek.com>\nDate: Tue, 1 Dec 2026 10:00:00 +0300\n"
                                  "Message-ID: <t1@ornek.com>\n\n";
        // The line after "Subject: Teklif" has no field name, so it is joined to the subject with
        // a blank, and its encoded word is decoded like any other.
        const QString folded = QStringLiteral("Teklif bozuk satir");
        QTest::newRow("message") << crlf(header + "Merhaba\n") << folded;
        QTest::newRow("header block") << crlf(header) << folded;
        // One field has a blank before its colon and another a blank and a tab. Subject comes
        // right after To, so if it were folded into that field, the recipient count and the
        // subject would both be wrong.
        const QByteArray obsolete = "To: Veli <veli@ornek.com>\nSubject : =?UTF-8?B?w5ZuZW1saSBrb251?=\n"
                                    "From \t: Ali <ali@ornek.com>\nDate: Tue, 1 Dec 2026 10:00:00 +0300\n"
                                    "Message-ID: <t1@ornek.com>\n\n";
        QTest::newRow("Subject : and From : in a message") << crlf(obsolete + "Merhaba\n") << QStringLiteral("Önemli konu");
        QTest::newRow("Subject : and From : in a header block") << crlf(obsolete) << QStringLiteral("Önemli konu");
        // Here the broken line follows To. It may be added to that field, but it must not produce
        // a second recipient, and the obsolete Subject after it must still be seen.
        QTest::newRow("Subject : after a broken line")
            << crlf("From : Ali <ali@ornek.com>\nTo: Veli <veli@ornek.com>\nbozuk satir\nSubject : Teklif\n"
                    "Date: Tue, 1 Dec 2026 10:00:00 +0300\nMessage-ID: <t1@ornek.com>\n\nMerhaba\n")
            << QStringLiteral("Teklif");
    }
    void fieldsAfterABrokenLine()
    {
        QFETCH(QByteArray, raw);
        QFETCH(QString, subject);
        const MimeMessage m = parsed(raw);
        QCOMPARE(m.subject(), subject);
        // value(0) gives an empty address when the list is empty, so a missing sender fails the
        // comparison instead of reading past the end.
        QCOMPARE(m.from().value(0).email, QStringLiteral("ali@ornek.com"));
        QCOMPARE(m.from().size(), 1);
        QCOMPARE(m.to().value(0).email, QStringLiteral("veli@ornek.com"));
        QCOMPARE(m.to().size(), 1);
        QCOMPARE(m.messageId(), QStringLiteral("<t1@ornek.com>"));
        QVERIFY(m.date());
        // The rows that are a header block alone contain no "Merhaba", and for them the body must
        // be empty.
        QCOMPARE(m.textBody(), raw.contains("Merhaba") ? QStringLiteral("Merhaba\r\n") : QStringLiteral(""));
    }
    void unreadableHeaders()
    {
        QFETCH(QByteArray, raw);
        QFETCH(QString, subject);
        QFETCH(QString, text);
        const MimeMessage m = parsed(raw);
        QCOMPARE(m.subject(), subject.isNull() ? QStringLiteral("") : subject);
        QCOMPARE(m.textBody(), text);
    }

    // Parts past those read for the body are still listed, with their content.
    void partsBeyondThoseRead()
    {
        QByteArray raw = "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nmetin\r\n";
        // One text part and 5010 attachments make 5011 parts. The names count from 0, so the last
        // is p5009, and its section is 5011 because the text is section 1.
        for (int i = 0; i < 5010; ++i)
            raw += "--b\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=p"
                   + QByteArray::number(i) + ".bin\r\nContent-Transfer-Encoding: base64\r\n\r\nUERG\r\n";
        raw += "--b--\r\n";
        const MimeMessage m = parsed(raw);
        const QList<MimePart> parts = m.parts();
        QCOMPARE(parts.size(), 5011);
        QCOMPARE(parts.last().filename, QStringLiteral("p5009.bin"));
        QCOMPARE(m.partContent(parts.last().section), std::optional<QByteArray>("PDF"));
        QCOMPARE(m.textBody(), QStringLiteral("metin"));
    }

    void quotedPrintableContent()
    {
        const MimeMessage m = parsed(crlf("Content-Type: text/plain; charset=utf-8\n"
                                          "Content-Transfer-Encoding: quoted-printable\n\n"
                                          "a=3Db =C3=A7ok uzun sat=\n\xc4\xb1r\n"));
        // partContent() undoes the transfer encoding and nothing more. The result is still UTF-8
        // bytes, =3D has become an equals sign, the soft break is gone, the raw bytes C4 B1 passed
        // unchanged, and the real line end stays CR LF.
        QCOMPARE(m.partContent(QStringLiteral("1")), std::optional<QByteArray>(QByteArray("a=b \xc3\xa7ok uzun sat\xc4\xb1r\r\n")));
    }

    void filenames_data()
    {
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<QString>("filename");
        QTest::newRow("rfc 2231") << QByteArray("Content-Type: application/pdf\n"
                                                "Content-Disposition: attachment; filename*=utf-8''%C3%87izelge%20%C5%9Eubat.pdf")
                                  << QStringLiteral("Çizelge Şubat.pdf");
        // The charset stands in the first piece only and holds for the later ones. The pieces are
        // joined by number, and they may mix percent-encoded ones, marked by the final asterisk,
        // with a plain quoted one.
        QTest::newRow("rfc 2231 continuations, charset per first piece")
            << QByteArray("Content-Type: application/pdf\n"
                          "Content-Disposition: attachment;\n filename*0*=iso-8859-9''Rapor_%DE;\n filename*1*=ubat;\n"
                          " filename*2=\".xlsx\"")
            << QStringLiteral("Rapor_Şubat.xlsx");
        // An encoded word has no place inside a quoted parameter by the standard, but it is
        // decoded here all the same.
        QTest::newRow("rfc 2047 in content-type name") << QByteArray("Content-Type: image/jpeg; name=\"=?utf-8?Q?g=C3=B6l.jpg?=\"\n"
                                                                     "Content-Disposition: attachment")
                                                       << QStringLiteral("göl.jpg");
        QTest::newRow("none") << QByteArray("Content-Type: application/zip\nContent-Disposition: attachment")
                              << QStringLiteral("");
    }
    void filenames()
    {
        QFETCH(QByteArray, headers);
        QFETCH(QString, filename);
        // The row's header lines are put into a single part of a multipart; the two line feeds
        // that follow end the last of them and start the content.
        const MimeMessage m = parsed(crlf("Content-Type: multipart/mixed; boundary=b\n\n--b\n") + crlf(headers.constData()) +
                                     crlf("\n\nx\n--b--\n"));
        QCOMPARE(m.parts().size(), 1);
        QCOMPARE(m.parts()[0].filename, filename);
        QCOMPARE(m.parts()[0].disposition, QStringLiteral("attachment"));
    }

    void limits()
    {
        // A header block alone is a message without a body.
        const std::optional<MimeMessage> headersOnly = MimeMessage::parse(crlf("From: a@example.com\nSubject: yaln\xc4\xb1z"));
        QVERIFY(headersOnly);
        QCOMPARE(headersOnly->subject(), QStringLiteral("yalnız"));
        QCOMPARE(headersOnly->textBody(), QStringLiteral(""));
        QVERIFY(MimeMessage::parse(QByteArray())); // a message without fields
        // One byte over 64 MiB is refused outright with an empty optional. The optional itself is
        // what is checked here, which is why parse() is called directly.
        QVERIFY(!MimeMessage::parse(QByteArray(64 * 1024 * 1024 + 1, 'a')));

        // Deep nesting as servers number it (over a hundred levels) is listed; below the depth
        // cap parts are not; nothing crashes.
        const auto nestedMessage = [](int levels) {
            // Makes the given number of multiparts, b0 up to b(levels - 1), each the only part of
            // the one before, with a text in the innermost. No boundary is ever closed.
            QByteArray deep = "Content-Type: multipart/mixed; boundary=b0\r\n\r\n";
            for (int i = 1; i < levels; ++i)
                deep += "--b" + QByteArray::number(i - 1) + "\r\nContent-Type: multipart/mixed; boundary=b" +
                        QByteArray::number(i) + "\r\n\r\n";
            return deep + "--b" + QByteArray::number(levels - 1) + "\r\nContent-Type: text/plain\r\n\r\ndeep\r\n";
        };
        const MimeMessage deep = parsed(nestedMessage(150));
        QCOMPARE(deep.parts().size(), 1);
        // Each level adds one "1", so the section id of the text is 150 ones joined by dots.
        QCOMPARE(deep.parts()[0].section, QStringList(150, QStringLiteral("1")).join(u'.'));
        // Without a closing boundary after it, the last line end belongs to the text, unlike in
        // the closed messages above.
        QCOMPARE(deep.textBody(), QStringLiteral("deep\r\n"));
        // The depth cap thus lies somewhere from 150 to under 300 levels. The text in the
        // innermost part is beyond it and is not listed.
        QVERIFY(parsed(nestedMessage(300)).parts().isEmpty());

        // Far more nesting openings than any real message has: the parser never sees the
        // structure; the header and the text remain.
        QByteArray hostile = "Subject: iç içe\r\n";
        for (int i = 0; i < 5000; ++i)
            hostile += "Content-Type: multipart/mixed; boundary=x\r\n\r\n--x\r\n";
        const MimeMessage flat = parsed(hostile);
        QCOMPARE(flat.subject(), QStringLiteral("iç içe"));
        // Read flat, the message has a single text/plain part whatever its Content-Type says, and
        // the boundary lines show up in its text.
        QVERIFY(flat.parts().size() == 1 && flat.parts()[0].mime == QStringLiteral("text/plain"));
        QVERIFY(flat.textBody().contains(QStringLiteral("--x")));
        // The openings count in any letter case, up to 1000 in all: a message of two parts whose
        // first names "MESSAGE/" k times keeps its parts up to that count and is read flat past it.
        const auto namingOpenings = [](int k) {
            return "Content-Type: Multipart/Mixed; boundary=x\r\n\r\n--x\r\nContent-Type: text/plain\r\n\r\n"
                   + QByteArray("MESSAGE/ ").repeated(k) + "\r\n--x\r\nContent-Type: text/plain\r\n\r\nikinci\r\n--x--\r\n";
        };
        // The "Multipart/" of the header counts as well: 999 repeats make 1000 openings, which is
        // still allowed, and 1000 make 1001. Only names in the text are counted here, so a mail
        // that merely mentions such types often enough is read flat too.
        QCOMPARE(parsed(namingOpenings(999)).parts().size(), 2);
        QCOMPARE(parsed(namingOpenings(1000)).parts().size(), 1);

        // Address groups nest one level per "name:": a field of endless groups is kept from the
        // parser, which would recurse through them; the other fields remain. A long real list
        // still parses.
        const MimeMessage groups = parsed("From: " + QByteArray("a: ").repeated(50'000) + "\r\nSubject: grup\r\n\r\nx");
        // The whole From field is withheld, so there is no sender at all, not a partial one.
        QCOMPARE(groups.from().size(), 0);
        QCOMPARE(groups.subject(), QStringLiteral("grup"));
        QCOMPARE(groups.textBody(), QStringLiteral("x"));
        // The same for Cc, written in an unusual letter case: the field has to be recognized by
        // its name regardless of case.
        QCOMPARE(parsed("cC: " + QByteArray("a: ").repeated(50'000) + "\r\nSubject: grup\r\n\r\nx").subject(), QStringLiteral("grup"));
        QByteArray many = "To: ";
        // Each name has a colon inside quotation marks, 2000 in one field. Those open no group, so
        // counting bare colons would wrongly drop this list.
        for (int i = 0; i < 2000; ++i)
            many += "\"Ad: Soyad " + QByteArray::number(i) + "\" <k" + QByteArray::number(i) + "@example.com>,\r\n ";
        const std::optional<MimeMessage> list = MimeMessage::parse(many + "son@example.com\r\n\r\nx");
        QVERIFY(list);
        // The 2000 generated recipients and the last one written without a name.
        QCOMPARE(list->to().size(), 2001);
    }
};

QTEST_GUILESS_MAIN(TestMimeMessage)
#include "test_mime_message.moc"
