// Attached mail messages: subject, senders and body, parsed from the raw bytes.

#include "extract/attachment_text.h"

#include <QTest>

using namespace AttachmentText;

// Feeds complete raw messages to the extractor and compares the text with an exact string.
// message_data() fills a table of raw bytes and expected text, and Qt Test calls message() once
// per row, which extracts the same bytes by two routes. The expected strings share one layout: the
// subject line, the sender line, then the body, with no line for a subject that is absent or
// blank. Rows share no state, so one can be added without touching the others.
class TestAttachmentTextEml : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void message_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("expected");
        // Covers both encoded-word forms, base64 in the sender and quoted-printable in the
        // subject. The decoded display name comes back in quotes, the title in the head is left
        // out, and each paragraph gets its own line.
        QTest::newRow("html only, encoded subject and name")
            << QByteArray("From: =?UTF-8?B?QXnFn2UgWcSxbG1heg==?= <ayse@example.com>\r\n"
                          "Subject: =?UTF-8?Q?Toplant=C4=B1_g=C3=BCndemi?=\r\n"
                          "MIME-Version: 1.0\r\n"
                          "Content-Type: text/html; charset=utf-8\r\n"
                          "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
                          "<html><head><title>gizli</title></head><body><p>B=C3=BCt=C3=A7e</p><p>Takvim</p></body></html>\r\n")
            << QStringLiteral("Toplantı gündemi\n\"Ayşe Yılmaz\" <ayse@example.com>\nBütçe\nTakvim");
        QTest::newRow("no subject, several senders")
            << QByteArray("From: ali@example.com, \"Veli Kaya\" <veli@example.com>\r\n"
                          "Content-Type: text/plain; charset=us-ascii\r\n\r\n"
                          "Merhaba, ekteki dosyaya bakar misiniz?\r\n")
            << QStringLiteral("ali@example.com, \"Veli Kaya\" <veli@example.com>\nMerhaba, ekteki dosyaya bakar misiniz?");
        // Each part in its own charset: decoding the whole message as one text would have
        // turned these ISO-8859-9 bytes into other letters.
        QTest::newRow("text part in a Turkish charset")
            << QByteArray("From: Bilgi <bilgi@example.com>\r\n"
                          "Subject: Duyuru\r\n"
                          "MIME-Version: 1.0\r\n"
                          "Content-Type: multipart/alternative; boundary=\"sinir\"\r\n\r\n"
                          "--sinir\r\n"
                          "Content-Type: text/plain; charset=iso-8859-9\r\n"
                          "Content-Transfer-Encoding: 8bit\r\n\r\n"
                          "G\xfcnayd\xfdn, \xfeirket toplant\xfds\xfd yar\xfdn.\r\n"
                          "--sinir\r\n"
                          "Content-Type: text/html; charset=utf-8\r\n\r\n"
                          "<p>HTML s\xc3\xbcr\xc3\xbcm\xc3\xbc</p>\r\n"
                          "--sinir--\r\n")
            << QStringLiteral("Duyuru\n\"Bilgi\" <bilgi@example.com>\nGünaydın, şirket toplantısı yarın.");
        // Three spaces count as no subject, so the result must start with the sender and not with
        // an empty line.
        QTest::newRow("blank subject left out") << QByteArray("Subject:   \r\nFrom: a@example.com\r\n\r\nGövde metni\r\n")
                                                << QStringLiteral("a@example.com\nGövde metni");
    }
    void message()
    {
        QFETCH(QByteArray, raw);
        QFETCH(QString, expected);
        // With an empty MIME type, only the .eml extension can select the mail parser. The next
        // call turns this round: the name has no extension and message/rfc822 has to do it.
        QCOMPARE(extract(QStringLiteral("ileti.eml"), QString(), raw), expected);
        QCOMPARE(extract(QStringLiteral("ileti"), QStringLiteral("message/rfc822"), raw), expected);
    }
};

QTEST_GUILESS_MAIN(TestAttachmentTextEml)
#include "test_attachment_text_eml.moc"
