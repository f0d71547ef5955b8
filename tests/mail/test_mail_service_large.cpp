// Messages beyond what the client reads in one answer, against Dovecot: the folder that holds
// them syncs whole every time, they are stored as far as they can be, and their parts still
// download (in ranges).
#include "mail/large_message.h"
#include "support/dovecot_server.h"
#include "support/fake_imap_server.h"
#include "test_mail_service_fixture.h"

#include <QTest>

using namespace mailtest;

namespace {

// A multipart/mixed message: a text part and one attachment of the given bytes, base64.
QByteArray withAttachment(const QString &subject, const QByteArray &data, const QByteArray &partHeaders = {})
{
    QByteArray encoded = data.toBase64();
    QByteArray lines;
    lines.reserve(encoded.size() + encoded.size() / 38 + 2);
    for (qsizetype i = 0; i < encoded.size(); i += 76) {
        lines += QByteArrayView(encoded).sliced(i, std::min<qsizetype>(76, encoded.size() - i));
        lines += "\r\n";
    }
    encoded.clear();
    return message(subject,
                   "--b\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nEk ilişikte.\r\n--b\r\n"
                   "Content-Type: application/octet-stream; name=veri.bin\r\nContent-Disposition: attachment; "
                   "filename=veri.bin\r\nContent-Transfer-Encoding: base64\r\n"
                       + partHeaders + "\r\n" + lines + "--b--\r\n",
                   "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n");
}

// A text part and many small attachments: a body structure longer than a short line limit.
QByteArray manyParts(const QString &subject, int parts)
{
    QByteArray body = "--b\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nEk ilişikte.\r\n";
    for (int i = 0; i < parts; ++i)
        body += "--b\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=p"
                + QByteArray::number(i) + ".bin\r\nContent-Transfer-Encoding: base64\r\n\r\nUERG\r\n";
    body += "--b--\r\n";
    return message(subject, body, "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n");
}

QByteArray pattern(qsizetype size)
{
    QByteArray out(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        out[i] = char((i * 7 + i / 251) & 0xff);
    return out;
}

} // namespace

class TestMailServiceLarge : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Limits scaled down so the fixtures stay small: a header over the literal limit, a body
    // structure over the line limit and a message over the literal limit, between two plain ones.
    void folderWithAnswersOverTheLimits()
    {
        Fixture f;
        if (!f.start())
            QSKIP("Dovecot is not available");
        MailServiceOptions options = shortTimeouts();
        options.imapLimits.maxLiteral = 64 * 1024;
        options.imapLimits.maxLine = 16 * 1024;
        f.service = std::make_unique<MailService>(*f.db, *f.writer, f.store, options);

        const QByteArray data = pattern(200 * 1024);
        QVERIFY(f.server.deliver(QStringLiteral("INBOX"), message(QStringLiteral("Önce"))));
        QVERIFY(f.server.deliver(QStringLiteral("INBOX"), message(QStringLiteral("Uzun başlık"), "Merhaba.\r\n",
                                                                  "X-Uzun: " + QByteArray(100 * 1024, 'u') + "\r\n")));
        QVERIFY(f.server.deliver(QStringLiteral("INBOX"), manyParts(QStringLiteral("Çok parça"), 400)));
        QVERIFY(f.server.deliver(QStringLiteral("INBOX"), withAttachment(QStringLiteral("Büyük"), data)));
        QVERIFY(f.server.deliver(QStringLiteral("INBOX"), message(QStringLiteral("Sonra"))));

        const QList<qint64> ids = f.sync();
        QCOMPARE(ids.size(), 5);
        QCOMPARE(f.lastError(), std::nullopt);
        QStringList subjects;
        for (qint64 id : ids)
            subjects << f.db->mail(id)->subject;
        QCOMPARE(subjects, QStringList({"Önce", "Uzun başlık", "Çok parça", "Büyük", "Sonra"}));

        // The header beyond the limit: its fields from the first part of it, and a note.
        const MailItem longHeader = *f.db->mail(ids[1]);
        QCOMPARE(longHeader.fromEmail, QStringLiteral("mehmet@example.com"));
        QVERIFY(longHeader.hasBody);
        QCOMPARE(longHeader.bodyText, tooLargeNote());
        // The structure beyond the line limit: read without it, the body whole, the parts from it.
        const MailItem manyFiles = *f.db->mail(ids[2]);
        QVERIFY(manyFiles.hasBody);
        QCOMPARE(manyFiles.bodyText, QStringLiteral("Ek ilişikte."));
        QCOMPARE(manyFiles.files().size(), 400);

        // The next sync is clean too, and reports nothing new.
        QCOMPARE(f.sync(), QList<qint64>());
        QCOMPARE(f.lastError(), std::nullopt);

        // Opening the message beyond the limit stores a note and its parts, which download.
        const std::optional<MailItem> large = must(f.service->ensureBody(*f.db->mail(ids[3])));
        QVERIFY(large && large->hasBody);
        QCOMPARE(large->bodyText, tooLargeNote());
        QCOMPARE(large->files().size(), 1);
        QCOMPARE(large->files().first().filename, QStringLiteral("veri.bin"));
        QCOMPARE(must(f.service->attachment(*large, large->files().first())), data);
        QCOMPARE(must(f.service->attachment(manyFiles, manyFiles.files().last())), QByteArray("PDF"));
    }

    // More parts than the body is read from: every file is listed (the reader says how many it
    // shows), and each downloads.
    void moreFilesThanTheBodyReads()
    {
        Fixture f;
        if (!f.start())
            QSKIP("Dovecot is not available");
        MailServiceOptions options = shortTimeouts();
        options.imapLimits.maxLine = 16 * 1024; // the structure is read from the message itself
        f.service = std::make_unique<MailService>(*f.db, *f.writer, f.store, options);
        QVERIFY(f.server.deliver(QStringLiteral("INBOX"), manyParts(QStringLiteral("Çok parça"), 5010)));
        const QList<qint64> ids = f.sync();
        QCOMPARE(ids.size(), 1);
        const std::optional<MailItem> opened = must(f.service->ensureBody(*f.db->mail(ids[0])));
        QVERIFY(opened && opened->hasBody);
        QCOMPARE(opened->bodyText, QStringLiteral("Ek ilişikte."));
        const QList<AttachmentInfo> files = opened->files();
        QCOMPARE(files.size(), 5010);
        QCOMPARE(files.last().filename, QStringLiteral("p5009.bin"));
        QCOMPARE(must(f.service->attachment(*opened, files.last())), QByteArray("PDF"));
        QCOMPARE(must(f.service->attachment(*opened, files.first())), QByteArray("PDF"));
    }

    // One part is fetched by its section, the whole message only when the section holds
    // another part than the one listed (a list numbered by our parser, not the server).
    void onePartBySection_data()
    {
        QTest::addColumn<QList<QByteArray>>("exchange"); // after SELECT
        const QByteArray mime = "Content-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n";
        const QByteArray mimeLiteral = "{" + QByteArray::number(mime.size()) + "}\r\n" + mime;
        QTest::newRow("the section holds it")
            << QList<QByteArray>{"C: re:\\S+ UID FETCH 7 \\(UID BODY\\.PEEK\\[2\\.MIME\\]\\)",
                                 "S: * 1 FETCH (UID 7 BODY[2.MIME] " + mimeLiteral + ")", "S: {tag} OK done",
                                 "C: re:\\S+ UID FETCH 7 \\(UID BODY\\.PEEK\\[2\\.MIME\\] BODY\\.PEEK\\[2\\]<0\\.\\d+>\\)",
                                 "S: * 1 FETCH (UID 7 BODY[2.MIME] " + mimeLiteral + " BODY[2]<0> {8}\r\nUERGCg==)",
                                 "S: {tag} OK done"};
        const QByteArray other = "Content-Type: image/png\r\n";
        const QByteArray whole = "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
                                 "Content-Type: text/plain\r\n\r\nmetin\r\n--b\r\nContent-Type: application/pdf\r\n"
                                 "Content-Transfer-Encoding: base64\r\n\r\nUERGCg==\r\n--b--\r\n";
        QTest::newRow("the section holds another part: the whole message")
            << QList<QByteArray>{"C: re:\\S+ UID FETCH 7 \\(UID BODY\\.PEEK\\[2\\.MIME\\]\\)",
                                 "S: * 1 FETCH (UID 7 BODY[2.MIME] {" + QByteArray::number(other.size()) + "}\r\n" + other + ")",
                                 "S: {tag} OK done", "C: re:\\S+ UID FETCH 7 \\(UID BODY\\.PEEK\\[\\]\\)",
                                 "S: * 1 FETCH (UID 7 BODY[] {" + QByteArray::number(whole.size()) + "}\r\n" + whole + ")",
                                 "S: {tag} OK done"};
    }
    void onePartBySection()
    {
        QFETCH(QList<QByteArray>, exchange);
        FakeImapServer server;
        server.setScript(signedIn()
                         + QList<QByteArray>{"C: re:\\S+ SELECT \"?INBOX\"?", "S: * 1 EXISTS", "S: * OK [UIDVALIDITY 5] ok",
                                             "S: {tag} OK [READ-WRITE] done"}
                         + exchange + loggedOut());
        ScriptedAccount rig(server.port());
        AttachmentInfo info;
        info.part = QStringLiteral("2");
        info.filename = QStringLiteral("teklif.pdf");
        info.mime = QStringLiteral("application/pdf");
        QCOMPARE(must(rig.service->attachment(rig.storedInInbox(7), info)), QByteArray("PDF\n"));
        QTRY_VERIFY_WITH_TIMEOUT(server.allScriptsDone(), 10000);
        QCOMPARE(server.errors(), QStringList());
    }

    // At the real limits: a message of 70 MB, over the 64 MB a single answer may hold, written
    // into the maildir (Dovecot refuses an APPEND that large).
    void messageAsLargeAsServersAccept()
    {
        Fixture f;
        if (!f.start())
            QSKIP("Dovecot is not available");
        QByteArray data = pattern(52 * 1024 * 1024);
        {
            const QByteArray raw = withAttachment(QStringLiteral("Çok büyük"), data);
            QVERIFY(raw.size() > 64 * 1024 * 1024);
            QVERIFY(f.server.deliver(QStringLiteral("INBOX"), raw));
        }
        QVERIFY(f.server.deliver(QStringLiteral("INBOX"), message(QStringLiteral("Küçük"))));
        const QList<qint64> ids = f.sync();
        QCOMPARE(ids.size(), 2);
        const std::optional<MailItem> opened = must(f.service->ensureBody(*f.db->mail(ids[0])));
        QVERIFY(opened && opened->hasBody);
        QCOMPARE(opened->bodyText, tooLargeNote());
        QCOMPARE(opened->files().size(), 1);
        const QByteArray downloaded = must(f.service->attachment(*opened, opened->files().first()));
        QCOMPARE(downloaded.size(), data.size());
        QVERIFY(downloaded == data);
        QCOMPARE(f.sync(), QList<qint64>());
        QCOMPARE(f.lastError(), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestMailServiceLarge)
#include "test_mail_service_large.moc"
