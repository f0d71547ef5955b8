// A sync of many folders shares them out among two IMAP sessions, so folders finish out of their
// order. Each folder's sync state is stored only after its messages: a sync killed at any moment
// leaves a store from which the next sync loses nothing and reports nothing twice.
#include "support/fake_imap_server.h"
#include "test_mail_service_fixture.h"

#include <QFile>
#include <QHash>

using namespace mailtest;

namespace {

QList<DovecotServer::Delivery> numbered(const QString &prefix, int count)
{
    QList<DovecotServer::Delivery> out;
    for (int i = 1; i <= count; ++i)
        out << DovecotServer::Delivery{message(prefix + QString::number(i)), {}};
    return out;
}

// What a crash would leave: the transactions committed so far, and nothing else.
struct Image {
    QString path;
    int foldersDone = 0; // folders whose sync state was stored
};

int signInsIn(const DovecotServer &server)
{
    QFile log(server.rootPath() + QStringLiteral("/dovecot.log"));
    if (!log.open(QIODevice::ReadOnly))
        return -1;
    return int(log.readAll().count(": Login: user=<"));
}

} // namespace

class TestMailServiceManyFolders : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void killedAnywhereLosesNothing()
    {
        Fixture f;
        QVERIFY(f.start());
        // Folders of several batches (25 whole mails each), of one mail and empty ones, so that
        // their commits interleave on the writer and they finish out of order.
        QHash<QString, int> held{{QStringLiteral("INBOX"), 70}, {QStringLiteral("Sent"), 3},
                                 {QStringLiteral("Archive"), 0}, {QStringLiteral("Drafts"), 0},
                                 {QStringLiteral("Junk"), 1}};
        for (int i = 1; i <= 10; ++i)
            held.insert(QStringLiteral("Proje %1").arg(i), i % 3 == 0 ? 55 : i % 3);
        for (auto it = held.cbegin(); it != held.cend(); ++it) {
            QVERIFY(f.server.createMailbox(it.key()));
            if (it.value() > 0)
                QVERIFY(f.server.deliverMany(it.key(), numbered(it.key() + u' ', it.value())));
        }
        int total = 0;
        for (const int n : held)
            total += n;

        // After every step of the sync: no folder carries a sync state without all its mails,
        // and an image of the store as a kill at that moment would leave it.
        QStringList broken;
        QList<Image> images;
        const auto check = [&](Db &db, const QString &when) {
            const QList<Row> rows = db.query(QStringLiteral(
                "SELECT f.path, f.last_uid, (SELECT COUNT(*) FROM mails m WHERE m.folder_id = f.id) AS stored "
                "FROM folders f WHERE f.uid_validity IS NOT NULL"));
            for (const Row &row : rows)
                if (row.integer(QStringLiteral("stored")) != held.value(row.text(QStringLiteral("path"))))
                    broken << when + u' ' + row.text(QStringLiteral("path")) + QStringLiteral(": state at UID ")
                                  + QString::number(row.integer(QStringLiteral("last_uid"))) + QStringLiteral(" with ")
                                  + QString::number(row.integer(QStringLiteral("stored"))) + QStringLiteral(" mails");
            return int(rows.size());
        };
        MailServiceOptions options = shortTimeouts();
        options.trace = [&](const SyncStep &step) {
            // The writer's file as another connection reads it: the commits so far.
            const QString path = f.dir.file(QStringLiteral("image-%1.db").arg(images.size()));
            f.db->db().run(QStringLiteral("VACUUM INTO ?"), {path});
            Db image(path);
            images << Image{path, check(image, QString::fromLatin1(step.stage))};
        };
        MailService service(*f.db, *f.writer, f.store, options);
        QCOMPARE(must(service.syncAccount(f.account, {})).size(), total);
        QCOMPARE(broken, QStringList());
        QTRY_COMPARE(signInsIn(f.server), 2); // the folders were shared out

        // The next sync from an image taken when a quarter, half and three quarters of the
        // folders were done stores every mail once and reports as new exactly those the image
        // lacked.
        const int folders = int(held.size());
        QList<Image> picked;
        for (const int quarters : {1, 2, 3})
            for (const Image &image : std::as_const(images))
                if (image.foldersDone >= folders * quarters / 4) {
                    picked << image;
                    break;
                }
        QCOMPARE(picked.size(), 3);
        for (const Image &image : std::as_const(picked)) {
            const std::unique_ptr<AppDb> db = AppDb::openAt(image.path);
            StoreWriter writer(db->path(), db->clock());
            MailService again(*db, writer, f.store, shortTimeouts());
            const qint64 before = db->db().scalar(QStringLiteral("SELECT COUNT(*) FROM mails")).toLongLong();
            const QList<qint64> ids = must(again.syncAccount(f.account, {}));
            QCOMPARE(ids.size(), total - before);
            for (auto it = held.cbegin(); it != held.cend(); ++it) {
                const qint64 folder = *db->folderIdByPath(*f.account.id, it.key());
                QList<qint64> uids;
                for (const Row &row : db->db().query(
                         QStringLiteral("SELECT uid FROM mails WHERE folder_id = ? ORDER BY uid"), {folder}))
                    uids << row.integer(QStringLiteral("uid"));
                QCOMPARE(uids, f.server.mailboxUids(it.key()));
            }
        }
    }

    // A server that takes no second session, or is slow to let it in: the first syncs every
    // folder, and the sync succeeds without waiting for the second sign-in (its time-outs here
    // outlast the test).
    void secondSessionRefusedOrSlow_data()
    {
        QTest::addColumn<QList<QByteArray>>("secondLogin");
        QTest::addRow("refused") << QList<QByteArray>{"S: {tag} NO [LIMIT] Too many connections", "X: close"};
        QTest::addRow("unanswered") << QList<QByteArray>{"X: silent"};
    }

    void secondSessionRefusedOrSlow()
    {
        QFETCH(QList<QByteArray>, secondLogin);
        QList<QByteArray> script = signedIn() + QList<QByteArray>{"C: re:\\S+ LIST .*"};
        const QStringList paths{QStringLiteral("INBOX"), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
        for (const QString &path : paths)
            script << "S: * LIST (\\HasNoChildren) \"/\" " + path.toUtf8();
        script << "S: {tag} OK done";
        qint64 uid = 10;
        for (const QString &path : paths) {
            // Too large for its body to come with the sync: SELECT and the header FETCH only.
            const QByteArray header = "Subject: " + path.toUtf8() + "\r\n\r\n";
            script += QList<QByteArray>{"C: re:\\S+ SELECT \"?" + path.toUtf8() + "\"?", "S: * 1 EXISTS",
                                        "S: * OK [UIDVALIDITY 7] ok", "S: {tag} OK [READ-WRITE] done",
                                        "C: re:\\S+ FETCH 1:1 \\(.*",
                                        "S: * 1 FETCH (UID " + QByteArray::number(uid++)
                                            + " FLAGS () RFC822.SIZE 700000 BODY[HEADER] {"
                                            + QByteArray::number(header.size()) + "}\r\n" + header + ")",
                                        "S: {tag} OK done"};
        }
        FakeImapServer server;
        server.addScript(script + loggedOut());
        server.addScript(QList<QByteArray>{"S: * OK [CAPABILITY IMAP4rev1] ready", "C: re:\\S+ LOGIN .*"} + secondLogin);

        MailServiceOptions options = shortTimeouts();
        options.timeouts.connect = options.timeouts.idle = 10min;
        ScriptedAccount rig(server.port(), 1, options);
        const QList<qint64> ids = must(rig.service->syncAccount(rig.account, {}));
        QCOMPARE(ids.size(), paths.size());
        QTRY_VERIFY_WITH_TIMEOUT(server.allScriptsDone(), 10000);
        QCOMPARE(server.errors(), QStringList());
        QCOMPARE(server.connectionCount(), 2);
        for (const QString &path : paths) {
            const std::optional<qint64> folder = rig.db->folderIdByPath(*rig.account.id, path);
            QVERIFY(folder);
            QCOMPARE(rig.db->folderState(*folder).lastUid, 10 + paths.indexOf(path));
        }
    }
};

QTEST_GUILESS_MAIN(TestMailServiceManyFolders)
#include "test_mail_service_many_folders.moc"
