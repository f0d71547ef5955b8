// Every IMAP session the backend opens is closed with LOGOUT once its operation is over, whether
// it succeeded or failed: checked on the wire of a scripted server.
#include "core/failure.h"
#include "mail/mail_service.h"
#include "model/account.h"
#include "model/new_mail.h"
#include "store/app_db.h"
#include "store/store_writer.h"
#include "support/fake_imap_server.h"
#include "support/memory_secure_store.h"
#include "support/temp_data_dir.h"
#include "support/wait.h"

#include <QTest>

using namespace std::chrono_literals;

class TestMailServiceSessions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void closedAfterSuccessAndFailure_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QList<QByteArray>>("exchange"); // between the sign-in and LOGOUT
        QTest::addColumn<QString>("failure");            // how the failure text starts; '' for none

        QTest::newRow("sync of an account without folders")
            << "sync" << QList<QByteArray>{"C: re:\\S+ LIST .*", "S: {tag} OK done"} << "";
        QTest::newRow("sync whose folder cannot be selected")
            << "sync"
            << QList<QByteArray>{"C: re:\\S+ LIST .*", "S: * LIST (\\HasNoChildren) \"/\" INBOX", "S: {tag} OK done",
                                 "C: re:\\S+ SELECT .*", "S: {tag} NO [NONEXISTENT] Mailbox doesn't exist"}
            << "IMAP sunucusu hata bildirdi: ";
        QTest::newRow("flag the server refuses")
            << "seen"
            << QList<QByteArray>{"C: re:\\S+ SELECT .*", "S: * 1 EXISTS", "S: * OK [UIDVALIDITY 5] ok",
                                 "S: {tag} OK [READ-WRITE] done", "C: re:\\S+ UID STORE 7 .*",
                                 "S: {tag} NO [CANNOT] Read-only"}
            << "IMAP sunucusu hata bildirdi: ";
    }

    void closedAfterSuccessAndFailure()
    {
        QFETCH(QString, operation);
        QFETCH(QList<QByteArray>, exchange);
        QFETCH(QString, failure);

        FakeImapServer server;
        server.setScript(QList<QByteArray>{"S: * OK [CAPABILITY IMAP4rev1] ready", "C: re:\\S+ LOGIN .*",
                                           "S: {tag} OK [CAPABILITY IMAP4rev1] signed in"}
                         + exchange + QList<QByteArray>{"C: re:\\S+ LOGOUT", "S: * BYE bye", "S: {tag} OK done", "X: close"});

        TempDataDir dir;
        const std::unique_ptr<AppDb> db = AppDb::openAt(dir.file(QStringLiteral("tolvi_mail.db")));
        MemorySecureStore store;
        MailServiceOptions options;
        options.timeouts.connect = 5s;
        options.timeouts.idle = 10s;
        StoreWriter writer(db->path());
        MailService service(*db, writer, store, options);

        Account account;
        account.email = QStringLiteral("ayse@example.com");
        account.username = account.email;
        account.imapHost = QStringLiteral("127.0.0.1");
        account.imapPort = server.port();
        account.imapSecurity = Security::none;
        account.id = db->insertAccount(account);
        wait(store.write(account.secretKey(), QStringLiteral("parola")));

        std::optional<QString> text;
        if (operation == QLatin1String("sync")) {
            text = failureTextOf(service.syncAccount(account, {}));
        } else {
            NewMail mail;
            mail.accountId = *account.id;
            mail.folderId = db->upsertFolder(*account.id, QStringLiteral("INBOX"), QStringLiteral("INBOX"), FolderRole::inbox).id;
            mail.uid = 7;
            const qint64 id = *db->insertMail(mail);
            text = failureTextOf(service.setSeen(*db->mail(id), true));
        }
        if (failure.isEmpty())
            QCOMPARE(text, std::nullopt);
        else
            QVERIFY2(text && text->startsWith(failure), qPrintable(text.value_or(QStringLiteral("no failure"))));

        QTRY_VERIFY_WITH_TIMEOUT(server.allScriptsDone(), 10000);
        QCOMPARE(server.errors(), QStringList());
        QCOMPARE(server.connectionCount(), 1);
        QVERIFY(server.received().contains(" LOGOUT\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestMailServiceSessions)
#include "test_mail_service_sessions.moc"
