// Syncing an IMAP account into the store against a real Dovecot: first-sync windows, resyncs,
// server-side changes, renumbered and emptied folders, quick syncs, sign-in failures and the
// sign-in with an access token.
#include "test_mail_service_fixture.h"

#include "support/own_tmpfs.h"

#include <QFile>
#include <QTcpServer>
#include <algorithm>
#include <unistd.h>

using namespace mailtest;

namespace {

// A message whose RFC822.SIZE is exactly size bytes (CRLF line ends count as two).
QByteArray messageOfSize(const QString &subject, qint64 size)
{
    QByteArray raw = message(subject, QByteArray());
    const QByteArray line = QByteArray(76, 'x') + "\r\n";
    while (raw.size() + line.size() <= size)
        raw += line;
    raw += QByteArray(size - raw.size(), 'y');
    return raw;
}

QList<DovecotServer::Delivery> numbered(const QString &prefix, int count, const QByteArray &body = "Merhaba.\r\n")
{
    QList<DovecotServer::Delivery> out;
    for (int i = 1; i <= count; ++i)
        out << DovecotServer::Delivery{message(prefix + QString::number(i), body), {}};
    return out;
}

} // namespace

class TestMailServiceSync : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void firstSyncWindowsThenNoChange()
    {
        Fixture f;
        QVERIFY(f.start());
        QVERIFY(f.server.deliverMany(QStringLiteral("INBOX"), numbered(QStringLiteral("gelen "), 450)));
        QVERIFY(f.server.deliverMany(QStringLiteral("Projeler"), numbered(QStringLiteral("proje "), 160)));
        QVERIFY(f.server.deliver(QStringLiteral("Arşiv Eski"), message(QStringLiteral("eski"))));
        QVERIFY(f.server.deliver(QStringLiteral("Trash"), message(QStringLiteral("çöp"))));
        QVERIFY(f.server.deliver(QStringLiteral("Sent"), message(QStringLiteral("giden")), {QStringLiteral("\\Seen")}));

        const QList<qint64> ids = f.sync();
        QCOMPARE(ids.size(), 400 + 1 + 150 + 1);
        QCOMPARE(f.mailsIn(QStringLiteral("INBOX")), 400);
        QCOMPARE(f.mailsIn(QStringLiteral("Projeler")), 150);
        QCOMPARE(f.mailsIn(QStringLiteral("Arşiv Eski")), 1); // modified UTF-7 on the wire, decoded here
        // The trash is listed among the folders but holds no synced messages.
        QCOMPARE(f.mailsIn(QStringLiteral("Trash")), 0);

        // The newest window: the inbox's first stored UID is 51 of 450; sync order inbox, sent, …
        const MailItem first = *f.db->mail(ids.first());
        QCOMPARE(first.uid, 51);
        QCOMPARE(first.subject, QStringLiteral("gelen 51"));
        QCOMPARE(first.fromEmail, QStringLiteral("mehmet@example.com"));
        QVERIFY(first.hasBody);
        QCOMPARE(f.db->mail(ids.at(400))->subject, QStringLiteral("giden"));
        QVERIFY(f.db->mail(ids.at(400))->seen);
        // Folders are named as the sidebar names them.
        QCOMPARE(f.progress.first(), QStringLiteral("ayse@example.com · Gelen Kutusu"));
        QVERIFY(f.progress.contains(QStringLiteral("ayse@example.com · Gönderilmiş")));
        QVERIFY(!f.progress.contains(QStringLiteral("ayse@example.com · Çöp Kutusu")));

        QHash<QString, FolderRole> roles;
        for (const MailFolder &folder : f.db->folders(*f.account.id))
            roles.insert(folder.path, folder.role);
        QCOMPARE(roles.value(QStringLiteral("INBOX")), FolderRole::inbox);
        QCOMPARE(roles.value(QStringLiteral("Sent")), FolderRole::sent);
        QCOMPARE(roles.value(QStringLiteral("Trash")), FolderRole::trash);
        QCOMPARE(roles.value(QStringLiteral("Junk")), FolderRole::junk);
        QCOMPARE(roles.value(QStringLiteral("Arşiv Eski")), FolderRole::other);
        QVERIFY(f.db->account(*f.account.id)->lastError == std::nullopt);

        // Nothing new: the open range returns the newest stored message, which is dropped.
        QCOMPARE(f.sync(), QList<qint64>());
        QCOMPARE(f.mailsIn(QStringLiteral("INBOX")), 400);
        QCOMPARE(f.db->folderState(*f.folderId(QStringLiteral("INBOX"))).lastUid, 450);
    }

    void bodySizeLimit()
    {
        Fixture f;
        QVERIFY(f.start());
        QVERIFY(f.server.deliver(QStringLiteral("INBOX"), messageOfSize(QStringLiteral("sınırda"), 614'400)));
        QVERIFY(f.server.deliver(QStringLiteral("INBOX"), messageOfSize(QStringLiteral("sınır üstü"), 614'401)));
        f.sync();
        const MailItem atLimit = *f.mailByUid(QStringLiteral("INBOX"), 1);
        const MailItem over = *f.mailByUid(QStringLiteral("INBOX"), 2);
        QVERIFY(atLimit.hasBody);
        QVERIFY(!atLimit.snippet.isEmpty());
        QVERIFY(!over.hasBody);
        QCOMPARE(over.snippet, QStringLiteral(""));
        QCOMPARE(over.subject, QStringLiteral("sınır üstü"));
        QCOMPARE(f.count(QStringLiteral("SELECT size FROM mails WHERE id = ?"), {over.id}), 614'401);
    }

    void sparseMessagesStoreEmptyTexts()
    {
        Fixture f;
        QVERIFY(f.start());
        // No sender, recipients, subject, Message-ID or date; the second is stored without body.
        const QByteArray bare = "X-Etiket: bos\r\n\r\n";
        QVERIFY(f.server.deliver(QStringLiteral("INBOX"), bare));
        QVERIFY(f.server.deliver(QStringLiteral("INBOX"), bare + QByteArray(614'400, 'x')));
        const QList<qint64> ids = f.sync();
        QCOMPARE(ids.size(), 2);
        QVERIFY(f.db->mail(ids[0])->hasBody);
        QVERIFY(!f.db->mail(ids[1])->hasBody);
        for (qint64 id : ids) {
            const Row row = *f.db->db().queryOne(QStringLiteral("SELECT * FROM mails WHERE id = ?"), {id});
            for (const char *column : {"message_id", "from_name", "from_email", "to_list", "cc_list", "subject",
                                       "snippet", "body_text", "body_html", "attachments"})
                QVERIFY2(!row.isNull(QString::fromLatin1(column)), column);
            QVERIFY(row.isNull(QStringLiteral("in_reply_to"))); // the message answers none
        }
    }

    void serverChangesMirrored()
    {
        Fixture f;
        QVERIFY(f.start());
        QVERIFY(f.server.deliverMany(QStringLiteral("INBOX"), numbered(QStringLiteral("m"), 5)));
        QCOMPARE(f.sync().size(), 5);

        QVERIFY(f.server.expunge(QStringLiteral("INBOX"), 2));
        QVERIFY(f.server.addFlags(QStringLiteral("INBOX"), 3, {QStringLiteral("\\Seen"), QStringLiteral("\\Flagged")}));
        QVERIFY(f.server.deliver(QStringLiteral("INBOX"), message(QStringLiteral("yeni"))));

        const QList<qint64> ids = f.sync();
        QCOMPARE(ids.size(), 1);
        QCOMPARE(f.db->mail(ids.first())->subject, QStringLiteral("yeni"));
        QVERIFY(!f.mailByUid(QStringLiteral("INBOX"), 2));
        QVERIFY(f.mailByUid(QStringLiteral("INBOX"), 3)->seen);
        QVERIFY(f.mailByUid(QStringLiteral("INBOX"), 3)->flagged);
        QVERIFY(!f.mailByUid(QStringLiteral("INBOX"), 4)->seen);
        QCOMPARE(f.mailsIn(QStringLiteral("INBOX")), 5);

        QVERIFY(f.server.removeFlags(QStringLiteral("INBOX"), 3, {QStringLiteral("\\Seen")}));
        QCOMPARE(f.sync(), QList<qint64>());
        QVERIFY(!f.mailByUid(QStringLiteral("INBOX"), 3)->seen);
    }

    void renumberedAndEmptiedFolders()
    {
        Fixture f;
        QVERIFY(f.start());
        QVERIFY(f.server.deliverMany(QStringLiteral("INBOX"), numbered(QStringLiteral("m"), 3)));
        QVERIFY(f.server.deliverMany(QStringLiteral("Projeler"), numbered(QStringLiteral("p"), 2)));
        const QList<qint64> before = f.sync();
        QCOMPARE(before.size(), 5);
        const qint64 oldId = before.first();

        // A new UIDVALIDITY: everything stored for the inbox is dropped and refilled from the window.
        QVERIFY(f.server.setUidValidity(QStringLiteral("INBOX"), 777));
        const QList<qint64> again = f.sync();
        QCOMPARE(again.size(), 3);
        QVERIFY(!f.db->mail(oldId));
        QCOMPARE(f.db->folderState(*f.folderId(QStringLiteral("INBOX"))).uidValidity, std::optional<qint64>(777));

        // An emptied mailbox loses its messages and starts over at last UID 0.
        QVERIFY(f.server.expunge(QStringLiteral("Projeler"), 1));
        QVERIFY(f.server.expunge(QStringLiteral("Projeler"), 2));
        QCOMPARE(f.sync(), QList<qint64>());
        QCOMPARE(f.mailsIn(QStringLiteral("Projeler")), 0);
        QCOMPARE(f.db->folderState(*f.folderId(QStringLiteral("Projeler"))).lastUid, 0);
        QCOMPARE(f.mailsIn(QStringLiteral("INBOX")), 3);
    }

    void quickSyncOnlyInboxAndKeepsFolders()
    {
        Fixture f;
        QVERIFY(f.start());
        QVERIFY(f.server.deliver(QStringLiteral("INBOX"), message(QStringLiteral("gelen"))));
        QVERIFY(f.server.deliver(QStringLiteral("Projeler"), message(QStringLiteral("proje"))));
        QCOMPARE(f.sync().size(), 2);

        QVERIFY(f.server.deliver(QStringLiteral("INBOX"), message(QStringLiteral("gelen 2"))));
        QVERIFY(f.server.deliver(QStringLiteral("Projeler"), message(QStringLiteral("proje 2"))));
        QVERIFY(f.server.deliver(QStringLiteral("Gecici"), message(QStringLiteral("geçici"))));
        f.sync();
        QVERIFY(f.folderId(QStringLiteral("Gecici")));
        QCOMPARE(f.server.doveadm({QStringLiteral("mailbox"), QStringLiteral("delete"), QStringLiteral("-u"),
                                   f.server.user(), QStringLiteral("-s"), QStringLiteral("Gecici")})
                     .exitCode,
                 0);

        f.progress.clear();
        const QList<qint64> quick = f.sync(true);
        QCOMPARE(f.progress, QStringList{QStringLiteral("ayse@example.com · Gelen Kutusu")});
        QCOMPARE(quick, QList<qint64>());
        QVERIFY(f.folderId(QStringLiteral("Gecici"))); // a quick sync removes no folder

        QVERIFY(f.server.deliver(QStringLiteral("INBOX"), message(QStringLiteral("gelen 3"))));
        QVERIFY(f.server.deliver(QStringLiteral("Projeler"), message(QStringLiteral("proje 3"))));
        QCOMPARE(f.sync(true).size(), 1);
        QCOMPARE(f.mailsIn(QStringLiteral("Projeler")), 2);

        f.sync();
        QVERIFY(!f.folderId(QStringLiteral("Gecici")));
        QCOMPARE(f.mailsIn(QStringLiteral("Projeler")), 3);

        // The quick sync after a send takes the Sent folder too, and still no other.
        QVERIFY(f.server.deliver(QStringLiteral("Sent"), message(QStringLiteral("giden"))));
        QVERIFY(f.server.deliver(QStringLiteral("Projeler"), message(QStringLiteral("proje 4"))));
        QCOMPARE(f.sync(true).size(), 0);
        f.progress.clear();
        QCOMPARE(f.sync(true, true).size(), 1);
        QCOMPARE(f.mailsIn(QStringLiteral("Sent")), 1);
        QCOMPARE(f.mailsIn(QStringLiteral("Projeler")), 3);
        QCOMPARE(f.progress.size(), 2);
    }

    // The address lists as the fields write them (a name with a comma in quotes, encoded words
    // decoded), Reply-To and the References chain: what a reply is built from.
    void headerTextsOfARow()
    {
        Fixture f;
        QVERIFY(f.start());
        QVERIFY(f.server.deliver(
            QStringLiteral("INBOX"),
            message(QStringLiteral("zincir"), "Merhaba.\r\n",
                    "Cc: \"Demir, Zeynep\" <zeynep@example.com>, =?utf-8?B?w5Z6dMO8cmssIEFsaQ==?= <ali@example.com>\r\n"
                    "Reply-To: \"Destek, Ekibi\" <destek@example.com>\r\n"
                    "References: <a@example.com>\r\n <b@example.com>\r\n")));
        const QList<qint64> ids = f.sync();
        QCOMPARE(ids.size(), 1);
        const MailItem mail = *f.db->mail(ids[0]);
        QCOMPARE(mail.to, QStringLiteral("ayse@example.com"));
        QCOMPARE(mail.cc, QStringLiteral("\"Demir, Zeynep\" <zeynep@example.com>, \"Öztürk, Ali\" <ali@example.com>"));
        QCOMPARE(mail.replyTo, QStringLiteral("\"Destek, Ekibi\" <destek@example.com>"));
        QCOMPARE(mail.refs, QStringLiteral("<a@example.com> <b@example.com>"));
    }

    void signInFailures()
    {
        Fixture f;
        QVERIFY(f.start());

        // STARTTLS on the plain listener signs in like TLS from the first byte.
        const Account startTls = f.server.account(Security::starttls);
        std::unique_ptr<imap::Client> client =
            wait(MailService::openImap(startTls, f.server.password(), shortTimeouts().timeouts));
        QVERIFY(client);
        client->drop();

        // A refused password: the server's text, and the account row is not touched.
        wait(f.store.write(f.account.secretKey(), QStringLiteral("yanlis")));
        std::optional<QString> failure = failureTextOf(f.service->syncAccount(f.account, {}));
        QVERIFY(failure);
        QVERIFY2(failure->startsWith(QStringLiteral("IMAP girişi başarısız: ")), qPrintable(*failure));
        QVERIFY(!failure->contains(QStringLiteral("yanlis")));
        QVERIFY(!looksTransient(*failure));
        QCOMPARE(f.lastError(), std::nullopt);

        wait(f.store.remove(f.account.secretKey()));
        QCOMPARE(failureTextOf(f.service->syncAccount(f.account, {})),
                 std::optional<QString>(QStringLiteral("ayse@example.com için parola kayıtlı değil")));

        // Nothing listening: a network failure, which the sync engine retries.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        Account gone = f.account;
        gone.imapPort = port;
        failure = failureTextOf(MailService::openImap(gone, f.server.password(), shortTimeouts().timeouts));
        QVERIFY(failure);
        QVERIFY2(failure->startsWith(QStringLiteral("IMAP sunucusuna ulaşılamadı (localhost:%1): ").arg(port)),
                 qPrintable(*failure));
        QVERIFY(looksTransient(*failure));
    }

    // An account that signs in with an access token (XOAUTH2), against a server that checks it.
    void signsInWithAnAccessToken()
    {
        Fixture f(DovecotServer::Options{.oauth = true});
        QVERIFY(f.server.start());
        QVERIFY(f.server.deliver(QStringLiteral("INBOX"), message(QStringLiteral("belirteçle"))));
        Account account = f.server.account(Security::ssl);
        account.auth = AuthType::google;

        std::unique_ptr<imap::Client> client =
            wait(MailService::openImap(account, f.server.oauthToken(), shortTimeouts().timeouts));
        QCOMPARE(wait(client->select(QStringLiteral("INBOX"))).exists, 1);
        client->drop();

        const QString wrong = QStringLiteral("ya29.gecersiz-belirtec");
        const std::optional<QString> failure =
            failureTextOf(MailService::openImap(account, wrong, shortTimeouts().timeouts));
        QVERIFY(failure);
        QVERIFY2(failure->startsWith(QStringLiteral("IMAP girişi başarısız: ")), qPrintable(*failure));
        QVERIFY(!failure->contains(wrong));
        QVERIFY(!looksTransient(*failure));
    }

    void batchesKeepTheServersOrder_data()
    {
        QTest::addColumn<int>("batch");
        QTest::addColumn<int>("inFlight");
        QTest::newRow("default: three fetches on the wire") << SyncPipeline{}.batch << SyncPipeline{}.inFlight;
        QTest::newRow("one fetch at a time") << 25 << 1;
        QTest::newRow("small batches, many on the wire") << 4 << 6;
    }
    void batchesKeepTheServersOrder()
    {
        // 60 small messages (several whole-message batches, fetched pipelined) with two too
        // large for the sync among them: every message is stored once with its own body, in the
        // server's order, and the ids come back so.
        QFETCH(int, batch);
        QFETCH(int, inFlight);
        Fixture f;
        QVERIFY(f.start());
        MailServiceOptions options = shortTimeouts();
        options.pipeline = {batch, inFlight};
        f.service = std::make_unique<MailService>(*f.db, *f.writer, f.store, options);
        QList<DovecotServer::Delivery> mail;
        for (int i = 1; i <= 62; ++i) {
            const QString subject = QStringLiteral("ileti %1").arg(i);
            mail << DovecotServer::Delivery{i == 10 || i == 40 ? messageOfSize(subject, 700'000)
                                                                : message(subject, subject.toUtf8() + " gövdesi\r\n"),
                                            {}};
        }
        QVERIFY(f.server.deliverMany(QStringLiteral("INBOX"), mail));

        const QList<qint64> ids = f.sync();
        QCOMPARE(ids.size(), 62);
        for (int i = 0; i < ids.size(); ++i) {
            const MailItem m = *f.db->mail(ids[i]);
            QCOMPARE(m.uid, i + 1);
            QCOMPARE(m.subject, QStringLiteral("ileti %1").arg(i + 1));
            QCOMPARE(m.hasBody, i + 1 != 10 && i + 1 != 40);
            if (m.hasBody)
                QVERIFY2(m.bodyText.contains(m.subject), qPrintable(m.subject));
            if (i > 0)
                QVERIFY(ids[i] > ids[i - 1]);
        }
        QCOMPARE(f.db->folderState(*f.folderId(QStringLiteral("INBOX"))).lastUid, 62);
    }

    void storeFailureHalfWayLeavesTheFolderAsBefore_data()
    {
        QTest::addColumn<bool>("undoRefused");
        QTest::newRow("taken out at once") << false;
        // A full disk also refuses the rows' removal: the partial folder stays until the
        // account's next sync, which takes it out before it stores anything.
        QTest::newRow("taken out at the next sync") << true;
    }

    void storeFailureHalfWayLeavesTheFolderAsBefore()
    {
        // The writer refuses the second batch: its failure reaches the caller and the account
        // row with SQLite's own text, the first batch and those queued behind the refused one
        // (which may share its transaction) are taken out again, and the next sync stores and
        // reports every message.
        QFETCH(bool, undoRefused);
        Fixture f;
        QVERIFY(f.start());
        QVERIFY(f.server.deliverMany(QStringLiteral("INBOX"), numbered(QStringLiteral("ileti "), 100)));
        f.db->db().exec(QStringLiteral("CREATE TRIGGER refuse_one BEFORE INSERT ON mails WHEN new.subject = 'ileti 30' "
                                       "BEGIN SELECT RAISE(ABORT, 'disk dolu (deneme)'); END;"));
        if (undoRefused)
            f.db->db().exec(QStringLiteral("CREATE TRIGGER refuse_undo BEFORE DELETE ON mails "
                                           "BEGIN SELECT RAISE(ABORT, 'disk dolu (deneme)'); END;"));

        QCOMPARE(failureTextOf(f.service->syncAccount(f.account, {})), QStringLiteral("disk dolu (deneme)"));
        QCOMPARE(f.lastError(), QStringLiteral("disk dolu (deneme)"));
        QCOMPARE(f.mailsIn(QStringLiteral("INBOX")) > 0, undoRefused);
        QCOMPARE(f.db->folderState(*f.folderId(QStringLiteral("INBOX"))).lastUid, 0);

        f.db->db().exec(QStringLiteral("DROP TRIGGER refuse_one"));
        if (undoRefused) {
            // Still full: the removal fails the sync again, and nothing more is stored.
            const qint64 partial = f.mailsIn(QStringLiteral("INBOX"));
            QCOMPARE(failureTextOf(f.service->syncAccount(f.account, {})), QStringLiteral("disk dolu (deneme)"));
            QCOMPARE(f.mailsIn(QStringLiteral("INBOX")), partial);
            f.db->db().exec(QStringLiteral("DROP TRIGGER refuse_undo"));
        }
        QCOMPARE(f.sync().size(), 100);
        QCOMPARE(f.mailsIn(QStringLiteral("INBOX")), 100);
        QCOMPARE(f.lastError(), std::nullopt);
    }

    // A full disk during a sync, for real: the store on a small tmpfs of its own (a mount
    // namespace; Dovecot changes to its mail user, so only as root). The sync fails with the
    // Turkish text naming the data folder; once space is freed the next one stores and
    // reports every message.
    void fullDiskDuringASync()
    {
        const QString inside = owntmpfs::inside();
        if (inside.isEmpty()) {
            if (::geteuid() != 0)
                QSKIP("a mount namespace for the tmpfs needs root here");
            const owntmpfs::Run run = owntmpfs::again("test_mail_service_sync", "fullDiskDuringASync", QStringLiteral("24m"), true);
            if (run == owntmpfs::Run::unavailable)
                QSKIP("no tmpfs here");
            QVERIFY2(run == owntmpfs::Run::passed, "the case failed on its tmpfs");
            return;
        }
        Fixture f({}, inside);
        QVERIFY(f.start());
        QVERIFY(f.server.deliverMany(QStringLiteral("INBOX"),
                                     numbered(QStringLiteral("ileti "), 300, QByteArray(4000, 'x') + "\r\n")));
        // The disk filled up but for a little room.
        QFile ballast(inside + QStringLiteral("/ballast"));
        QVERIFY(ballast.open(QIODevice::WriteOnly));
        const QByteArray block(64 * 1024, 'b');
        while (ballast.write(block) == block.size() && ballast.flush()) {
        }
        ballast.close();
        QVERIFY(ballast.resize(std::max<qint64>(0, ballast.size() - 256 * 1024)));

        const QString full = QStringLiteral("Disk dolu: ") + inside + QStringLiteral(" klasöründe yer açın.");
        QCOMPARE(failureTextOf(f.service->syncAccount(f.account, {})), full);
        QVERIFY(ballast.remove());
        QCOMPARE(f.sync().size(), 300);
        QCOMPARE(f.mailsIn(QStringLiteral("INBOX")), 300);
    }

    void closedWriterEndsTheSync()
    {
        // The writer closed under a sync (the window went): the sync ends with the closed
        // connection's failure, nothing half-stored stays, and the session is closed cleanly.
        Fixture f;
        QVERIFY(f.start());
        QVERIFY(f.server.deliverMany(QStringLiteral("INBOX"), numbered(QStringLiteral("ileti "), 400)));
        QCoro::Task<QList<qint64>> running = f.service->syncAccount(f.account, {});
        QTRY_VERIFY_WITH_TIMEOUT(f.mailsIn(QStringLiteral("INBOX")) > 0, 20000);
        f.writer->close();
        QCOMPARE(failureTextOf(std::move(running)), QStringLiteral("database is closed"));
        // Committed batches stay (the folder's last UID was not stored, so the next sync finds them).
        QCOMPARE(f.db->folderState(*f.folderId(QStringLiteral("INBOX"))).lastUid, 0);
        f.writer = std::make_unique<StoreWriter>(f.db->path(), f.db->clock());
        f.service = std::make_unique<MailService>(*f.db, *f.writer, f.store, shortTimeouts());
        f.sync();
        QCOMPARE(f.mailsIn(QStringLiteral("INBOX")), 400);
    }
};

QTEST_GUILESS_MAIN(TestMailServiceSync)
#include "test_mail_service_sync.moc"
