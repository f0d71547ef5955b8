// Messages beyond what the client reads in one answer, against Dovecot: the folder that holds
// them syncs whole every time, they are stored as far as they can be, and their parts still
// download (in ranges).
#include "mail/large_message.h"
#include "support/dovecot_server.h"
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
