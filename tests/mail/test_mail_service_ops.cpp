// Per-message operations of the IMAP backend against a real Dovecot: the body on first opening,
// attachment bytes, flags, moves and deletion, with and without MOVE and UIDPLUS.
#include "test_mail_service_fixture.h"

using namespace mailtest;

namespace {

QByteArray pdfBytes(int size)
{
    QByteArray bytes("%PDF-1.4\n");
    for (int i = 0; bytes.size() < size; ++i)
        bytes.append(char(i * 37 % 256));
    return bytes;
}

// A message with a text part and a PDF attachment, larger than the sync's body limit.
QByteArray withAttachment(const QByteArray &pdf)
{
    QByteArray encoded = pdf.toBase64();
    QByteArray wrapped;
    for (qsizetype at = 0; at < encoded.size(); at += 76)
        wrapped += encoded.mid(at, 76) + "\r\n";
    return message(QStringLiteral("Rapor"), "--sinir\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
                                            "Rapor ekte.\r\n--sinir\r\nContent-Type: application/pdf; name=\"Rapor.pdf\"\r\n"
                                            "Content-Disposition: attachment; filename=\"Rapor.pdf\"\r\n"
                                            "Content-Transfer-Encoding: base64\r\n\r\n"
                       + wrapped + "--sinir--\r\n",
                   "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=sinir\r\n");
}

// Which of MOVE and UIDPLUS the server offers the backend's signed-in client: each move test
// first shows which of the backend's paths it takes.
QStringList moveCapabilities(Fixture &fixture)
{
    std::unique_ptr<imap::Client> client =
        wait(MailService::openImap(fixture.account, fixture.server.password(), shortTimeouts().timeouts));
    QStringList offered;
    for (const QString &name : {QStringLiteral("MOVE"), QStringLiteral("UIDPLUS")})
        if (client->hasCapability(name))
            offered << name;
    client->drop();
    return offered;
}

} // namespace

class TestMailServiceOps : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> f;

    MailFolder folder(const QString &path)
    {
        return *f->db->folder(*f->folderId(path));
    }

private Q_SLOTS:
    void initTestCase()
    {
        f = std::make_unique<Fixture>();
        QVERIFY(f->start());
    }
    void cleanupTestCase() { f.reset(); }

    void bodyOnFirstOpeningAndAttachment()
    {
        const QByteArray pdf = pdfBytes(500'000);
        QVERIFY(f->server.deliver(QStringLiteral("Raporlar"), withAttachment(pdf)));
        f->sync();
        const MailItem stored = *f->mailByUid(QStringLiteral("Raporlar"), 1);
        QVERIFY(!stored.hasBody); // over the sync's limit
        QVERIFY(stored.hasAttachments);
        QCOMPARE(stored.attachments.size(), 1);

        const std::optional<MailItem> opened = must(f->service->ensureBody(stored));
        QVERIFY(opened);
        QVERIFY(opened->hasBody);
        QCOMPARE(opened->bodyText, QStringLiteral("Rapor ekte."));
        QCOMPARE(opened->snippet, QStringLiteral("Rapor ekte."));
        QCOMPARE(opened->files().size(), 1);
        QCOMPARE(opened->files().first().filename, QStringLiteral("Rapor.pdf"));
        QVERIFY(!f->server.messageFlags(QStringLiteral("Raporlar"), 1).contains(QStringLiteral("\\Seen")));

        const QByteArray bytes = must(f->service->attachment(*opened, opened->files().first()));
        QCOMPARE(bytes.size(), pdf.size());
        QVERIFY(bytes == pdf);

        AttachmentInfo missing = opened->files().first();
        missing.part = QStringLiteral("9");
        QCOMPARE(failureTextOf(f->service->attachment(*opened, missing)),
                 std::optional<QString>(QStringLiteral("Ek indirilemedi")));

        // Opening it again asks the server nothing: with a wrong password any call would fail.
        wait(f->store.write(f->account.secretKey(), QStringLiteral("yanlis")));
        const std::optional<MailItem> again = must(f->service->ensureBody(*opened));
        wait(f->store.write(f->account.secretKey(), f->server.password()));
        QVERIFY(again);
        QCOMPARE(again->bodyText, opened->bodyText);

        // Gone from the store: ensureBody gives back what it got, attachment has no message.
        f->db->deleteMail(stored.id);
        QCOMPARE(must(f->service->ensureBody(stored))->id, stored.id);
        QCOMPARE(failureTextOf(f->service->attachment(stored, stored.attachments.first())),
                 std::optional<QString>(QStringLiteral("İleti bulunamadı")));
    }

    void flagsReachServer()
    {
        QVERIFY(f->server.deliver(QStringLiteral("Bayrak"), message(QStringLiteral("bayrak"))));
        f->sync();
        const MailItem mail = *f->mailByUid(QStringLiteral("Bayrak"), 1);

        must(f->service->setSeen(mail, true));
        must(f->service->setFlagged(mail, true));
        QVERIFY(f->db->mail(mail.id)->seen);
        QVERIFY(f->db->mail(mail.id)->flagged);
        QStringList flags = f->server.messageFlags(QStringLiteral("Bayrak"), 1);
        QVERIFY2(flags.contains(QStringLiteral("\\Seen")) && flags.contains(QStringLiteral("\\Flagged")),
                 qPrintable(flags.join(u' ')));

        must(f->service->setSeen(mail, false));
        flags = f->server.messageFlags(QStringLiteral("Bayrak"), 1);
        QVERIFY(!flags.contains(QStringLiteral("\\Seen")));
        QVERIFY(flags.contains(QStringLiteral("\\Flagged")));
        QVERIFY(!f->db->mail(mail.id)->seen);
    }

    void movesWithMove()
    {
        QCOMPARE(moveCapabilities(*f), (QStringList{QStringLiteral("MOVE"), QStringLiteral("UIDPLUS")}));
        QVERIFY(f->server.deliver(QStringLiteral("Kaynak"), message(QStringLiteral("taşınacak"))));
        QVERIFY(f->server.deliver(QStringLiteral("Kaynak"), message(QStringLiteral("silinecek"))));
        QVERIFY(f->server.createMailbox(QStringLiteral("Hedef")));
        f->sync();
        const MailItem moving = *f->mailByUid(QStringLiteral("Kaynak"), 1);
        const MailItem trashing = *f->mailByUid(QStringLiteral("Kaynak"), 2);

        // Its own folder: nothing changes, here or there.
        must(f->service->moveTo(moving, folder(QStringLiteral("Kaynak"))));
        QVERIFY(f->db->mail(moving.id));
        QCOMPARE(f->server.mailboxUids(QStringLiteral("Kaynak")), (QList<qint64>{1, 2}));

        QCOMPARE(windowWritesOf(*f->db, f->service->moveTo(moving, folder(QStringLiteral("Hedef")))), QStringList());
        QVERIFY(!f->db->mail(moving.id));
        QCOMPARE(f->server.mailboxUids(QStringLiteral("Kaynak")), QList<qint64>{2});
        QCOMPARE(f->server.mailboxUids(QStringLiteral("Hedef")).size(), 1);
        f->sync();
        QCOMPARE(f->mailsIn(QStringLiteral("Hedef")), 1); // stored under the target at its next sync

        const qsizetype inTrash = f->server.mailboxUids(QStringLiteral("Trash")).size();
        QCOMPARE(windowWritesOf(*f->db, f->service->moveToTrash(trashing)), QStringList());
        QVERIFY(!f->db->mail(trashing.id));
        QCOMPARE(f->server.mailboxUids(QStringLiteral("Kaynak")), QList<qint64>());
        const QList<qint64> trashUids = f->server.mailboxUids(QStringLiteral("Trash"));
        QCOMPARE(trashUids.size(), inTrash + 1);

        // From the trash itself it is gone for good. The trash is never synced, so its row is
        // put in place by hand.
        const qint64 trashId = *f->folderId(QStringLiteral("Trash"));
        const std::optional<qint64> row = f->db->insertMail(
            {{QStringLiteral("account_id"), *f->account.id}, {QStringLiteral("folder_id"), trashId},
             {QStringLiteral("uid"), trashUids.last()}, {QStringLiteral("subject"), QStringLiteral("silinecek")},
             {QStringLiteral("date"), qint64(1'700'000'000'000)}});
        QVERIFY(row);
        QCOMPARE(windowWritesOf(*f->db, f->service->moveToTrash(*f->db->mail(*row))), QStringList());
        QVERIFY(!f->db->mail(*row));
        QCOMPARE(f->server.mailboxUids(QStringLiteral("Trash")).size(), inTrash);
    }

    // The server moved the message but the store refuses to drop its row: the store's text is
    // the failure and the row stays (the next sync of the folder finds the message gone).
    void refusedRemovalKeepsTheRow()
    {
        QVERIFY(f->server.deliver(QStringLiteral("Kaynak"), message(QStringLiteral("taşınmayacak"))));
        QVERIFY(f->server.deliver(QStringLiteral("Kaynak"), message(QStringLiteral("silinmeyecek"))));
        f->sync();
        const QList<qint64> uids = f->server.mailboxUids(QStringLiteral("Kaynak"));
        QCOMPARE(uids.size(), 2);
        const MailItem moving = *f->mailByUid(QStringLiteral("Kaynak"), uids[0]);
        const MailItem trashing = *f->mailByUid(QStringLiteral("Kaynak"), uids[1]);
        const QString refusal = QStringLiteral("veritabanı dolu (deneme)");
        f->db->db().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON mails BEGIN SELECT RAISE(ABORT, '%1'); END;")
                             .arg(refusal));
        const std::optional<QString> moved = failureTextOf(f->service->moveTo(moving, folder(QStringLiteral("Hedef"))));
        const std::optional<QString> trashed = failureTextOf(f->service->moveToTrash(trashing));
        f->db->db().exec(QStringLiteral("DROP TRIGGER refuse"));
        QCOMPARE(moved, std::optional<QString>(refusal));
        QCOMPARE(trashed, std::optional<QString>(refusal));
        QVERIFY(f->db->mail(moving.id));
        QVERIFY(f->db->mail(trashing.id));
        QCOMPARE(f->server.mailboxUids(QStringLiteral("Kaynak")), QList<qint64>());
    }

    void movesWithoutMoveOrUidplus()
    {
        Fixture plain(DovecotServer::Options{true, false});
        QVERIFY(plain.start());
        QCOMPARE(moveCapabilities(plain), QStringList());
        for (const char *subject : {"bir", "iki", "başkasının silineni"})
            QVERIFY(plain.server.deliver(QStringLiteral("INBOX"), message(QString::fromUtf8(subject))));
        QVERIFY(plain.server.createMailbox(QStringLiteral("Hedef")));
        plain.sync();
        // Another client marked this one deleted and has not expunged yet; it must stay.
        QVERIFY(plain.server.addFlags(QStringLiteral("INBOX"), 3, {QStringLiteral("\\Deleted")}));

        must(plain.service->moveTo(*plain.mailByUid(QStringLiteral("INBOX"), 1),
                                   *plain.db->folder(*plain.folderId(QStringLiteral("Hedef")))));
        QCOMPARE(plain.server.mailboxUids(QStringLiteral("Hedef")).size(), 1);
        QVERIFY(plain.server.messageFlags(QStringLiteral("INBOX"), 1).contains(QStringLiteral("\\Deleted")));
        QVERIFY(!plain.mailByUid(QStringLiteral("INBOX"), 1));

        must(plain.service->moveToTrash(*plain.mailByUid(QStringLiteral("INBOX"), 2)));
        QCOMPARE(plain.server.mailboxUids(QStringLiteral("Trash")).size(), 1);
        QVERIFY(plain.server.messageFlags(QStringLiteral("INBOX"), 2).contains(QStringLiteral("\\Deleted")));
        // Nothing was expunged: neither the moved copies nor the other client's message.
        QCOMPARE(plain.server.mailboxUids(QStringLiteral("INBOX")), (QList<qint64>{1, 2, 3}));
        QVERIFY(!plain.mailByUid(QStringLiteral("INBOX"), 2));
    }
};

QTEST_GUILESS_MAIN(TestMailServiceOps)
#include "test_mail_service_ops.moc"
