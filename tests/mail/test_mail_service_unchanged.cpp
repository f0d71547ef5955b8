// A sync of a folder in which nothing happened asks the server for nothing of it: no header FETCH
// when UIDNEXT says no message came, and, on a server with CONDSTORE, no flags refresh either
// while the folder's UIDNEXT, count and HIGHESTMODSEQ stay as the last sync saw them. Checked on
// the wire of a scripted server: any other command breaks the script.
#include "support/fake_imap_server.h"
#include "test_mail_service_fixture.h"

#include <QTest>

using namespace mailtest;

namespace {

QList<QByteArray> signedInWith(const QByteArray &capabilities)
{
    return {"S: * OK [CAPABILITY " + capabilities + "] ready", "C: re:\\S+ LOGIN .*",
            "S: {tag} OK [CAPABILITY " + capabilities + "] signed in"};
}

const QList<QByteArray> kListInbox{"C: re:\\S+ LIST .*", "S: * LIST (\\HasNoChildren) \"/\" INBOX", "S: {tag} OK done"};

// SELECT INBOX answered with its count, UIDNEXT and, when given, HIGHESTMODSEQ.
QList<QByteArray> selectInbox(bool condstore, int exists, int uidNext, int modseq = 0)
{
    QList<QByteArray> out{condstore ? "C: re:\\S+ SELECT \"?INBOX\"? \\(CONDSTORE\\)" : "C: re:\\S+ SELECT \"?INBOX\"?",
                          "S: * " + QByteArray::number(exists) + " EXISTS", "S: * OK [UIDVALIDITY 7] ok",
                          "S: * OK [UIDNEXT " + QByteArray::number(uidNext) + "] ok"};
    if (condstore)
        out << "S: * OK [HIGHESTMODSEQ " + QByteArray::number(modseq) + "] ok";
    out << "S: {tag} OK [READ-WRITE] done";
    return out;
}

QList<QByteArray> flagsOf56(const QByteArray &flagsOf6)
{
    return {"C: re:\\S+ UID FETCH 5:\\* \\(UID FLAGS\\)", "S: * 1 FETCH (UID 5 FLAGS ())",
            "S: * 2 FETCH (UID 6 FLAGS (" + flagsOf6 + "))", "S: {tag} OK done"};
}

} // namespace

class TestMailServiceUnchanged : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Three syncs of one service over an inbox holding UIDs 5 and 6 (stored before): each
    // script lists every command the sync may send, so a header FETCH or a flags refresh that
    // should not be there fails it.
    void nothingNewAsksNothing_data()
    {
        QTest::addColumn<QByteArray>("capabilities");
        QTest::addColumn<QList<QList<QByteArray>>>("exchanges"); // of each sync, between LIST and LOGOUT
        QTest::addColumn<bool>("seen6");                         // UID 6 read after the last sync

        // Without CONDSTORE the flags are refreshed every time, the headers never.
        QTest::newRow("no CONDSTORE: flags only")
            << QByteArray("IMAP4rev1")
            << QList<QList<QByteArray>>{selectInbox(false, 2, 7) + flagsOf56(""), selectInbox(false, 2, 7) + flagsOf56("\\Seen")}
            << true;
        // With it, the second sync sees the same numbers and sends nothing after SELECT; the third
        // sees the modification sequence grown and refreshes.
        QTest::newRow("CONDSTORE: nothing, then the flags once they changed")
            << QByteArray("IMAP4rev1 CONDSTORE")
            << QList<QList<QByteArray>>{selectInbox(true, 2, 7, 90) + flagsOf56(""), selectInbox(true, 2, 7, 90),
                                        selectInbox(true, 2, 7, 91) + flagsOf56("\\Seen")}
            << true;
        // A message gone keeps the sequence (a server may not count expunges in it) but not the
        // count: refreshed, and the message deleted.
        QTest::newRow("CONDSTORE: a message gone")
            << QByteArray("IMAP4rev1 CONDSTORE")
            << QList<QList<QByteArray>>{selectInbox(true, 2, 7, 90) + flagsOf56(""),
                                        selectInbox(true, 1, 7, 90)
                                            + QList<QByteArray>{"C: re:\\S+ UID FETCH 5:\\* \\(UID FLAGS\\)",
                                                                "S: * 1 FETCH (UID 5 FLAGS ())", "S: {tag} OK done"}}
            << false;
    }
    void nothingNewAsksNothing()
    {
        QFETCH(QByteArray, capabilities);
        QFETCH(QList<QList<QByteArray>>, exchanges);
        QFETCH(bool, seen6);

        FakeImapServer server;
        for (const QList<QByteArray> &exchange : exchanges)
            server.addScript(signedInWith(capabilities) + kListInbox + exchange + loggedOut());
        ScriptedAccount rig(server.port());
        rig.storedInInbox(5);
        const qint64 six = rig.storedInInbox(6).id;
        rig.db->setFolderSyncState(*rig.db->folderIdByPath(*rig.account.id, QStringLiteral("INBOX")), 6, 7);

        for (qsizetype i = 0; i < exchanges.size(); ++i) {
            QCOMPARE(must(rig.service->syncAccount(rig.account, {})), QList<qint64>());
            QTRY_COMPARE_WITH_TIMEOUT(server.allScriptsDone(), true, 10000);
            QCOMPARE(server.errors(), QStringList());
        }
        QCOMPARE(server.connectionCount(), exchanges.size());
        QVERIFY(!server.received().contains("BODY.PEEK[HEADER]"));
        const std::optional<MailItem> mail = rig.db->mail(six);
        QCOMPARE(mail.has_value(), seen6);
        if (mail)
            QVERIFY(mail->seen);
        QCOMPARE(rig.db->folderState(*rig.db->folderIdByPath(*rig.account.id, QStringLiteral("INBOX"))).lastUid, 6);
    }
};

QTEST_GUILESS_MAIN(TestMailServiceUnchanged)
#include "test_mail_service_unchanged.moc"
