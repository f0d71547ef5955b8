// Every IMAP session the backend opens is closed with LOGOUT once its operation is over, whether
// it succeeded or failed: checked on the wire of a scripted server.
#include "support/fake_imap_server.h"
#include "test_mail_service_fixture.h"

#include <QTest>

using namespace mailtest;

// Runs one mail operation per data row against a server script made of the sign-in, the row's
// exchange and the logout. Each row also gives the expected outcome, so successes and failures
// pass through the same closing checks.
class TestMailServiceSessions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void closedAfterSuccessAndFailure_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QList<QByteArray>>("exchange"); // between the sign-in and LOGOUT
        QTest::addColumn<QString>("failure");            // how the failure text starts; '' for none

        // The LIST completes without naming a folder, so no SELECT follows and the sync succeeds.
        QTest::newRow("sync of an account without folders")
            << "sync" << QList<QByteArray>{"C: re:\\S+ LIST .*", "S: {tag} OK done"} << "";
        QTest::newRow("sync whose folder cannot be selected")
            << "sync"
            << QList<QByteArray>{"C: re:\\S+ LIST .*", "S: * LIST (\\HasNoChildren) \"/\" INBOX", "S: {tag} OK done",
                                 "C: re:\\S+ SELECT .*", "S: {tag} NO [NONEXISTENT] Mailbox doesn't exist"}
            << "IMAP sunucusu hata bildirdi: ";
        // SELECT succeeds here, so the refusal comes with a folder open. UID 7 must match the
        // message the test body stores.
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
        server.setScript(signedIn() + exchange + loggedOut());

        ScriptedAccount rig(server.port());
        std::optional<QString> text;
        // Any operation name other than "sync" runs setSeen, so a new kind of row needs its own
        // branch.
        if (operation == QLatin1String("sync"))
            text = failureTextOf(rig.service->syncAccount(rig.account, {}));
        else
            text = failureTextOf(rig.service->setSeen(rig.storedInInbox(7), true));
        // An empty text demands no failure at all; otherwise only the start is compared.
        if (failure.isEmpty())
            QCOMPARE(text, std::nullopt);
        else
            QVERIFY2(text && text->startsWith(failure), qPrintable(text.value_or(QStringLiteral("no failure"))));

        // The result can arrive before the server has read LOGOUT, so this polls for up to 10
        // seconds before the checks below.
        QTRY_VERIFY_WITH_TIMEOUT(server.allScriptsDone(), 10000);
        QCOMPARE(server.errors(), QStringList());
        QCOMPARE(server.connectionCount(), 1);
        // The leading space follows the command's tag.
        QVERIFY(server.received().contains(" LOGOUT\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestMailServiceSessions)
#include "test_mail_service_sessions.moc"
