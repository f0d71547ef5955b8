// A send cut short at each of its moments by the end of a real process (SIGKILL), then the next
// start over the same data folder: the mail is back in a composer with its note, its text and its
// attachment, and nothing is sent again without the user.
#include "program_rig.h"
#include "support/smtp_peer.h"
#include "ui/compose/compose_view.h"
#include "ui/compose/compose_view_model.h"
#include "ui/compose/rich_text_controller.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTcpServer>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>

#include <signal.h>

namespace {

// Kills a sending process at a chosen moment and checks what the next start makes of the draft it
// left on disk. The test sets up the servers and the account, runs the probe over the same data
// folder, waits for a sign of the stage that can be seen from outside, sends SIGKILL, and only
// then starts the program in this process. The SMTP peer serves all rows, so each run clears its
// messages first. A draft counts as kept when a draft.json lies at any depth below the pending
// folder; a folder that does not exist counts as none.
bool anyDraftKept(const QString &pending)
{
    QDirIterator files(pending, {QStringLiteral("draft.json")}, QDir::Files, QDirIterator::Subdirectories);
    return files.hasNext();
}

} // namespace

class TestProgramPendingSends : public QObject {
    Q_OBJECT
    std::unique_ptr<SmtpPeer> smtp;

private Q_SLOTS:
    void initTestCase()
    {
        smtp = std::make_unique<SmtpPeer>();
        QVERIFY2(smtp->start(), "SMTP peer did not start");
    }

    void killedDuringASend_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::addColumn<QString>("note");
        QTest::addColumn<int>("delivered");
        const QString notSent = QStringLiteral("Bu mail gönderilmedi: program, gönderim bitmeden kapandı.");
        const QString mayHaveGone =
            QStringLiteral("Bu mail gönderilemedi; gönderilmiş olabilir. Göndermeden önce Gönderilmiş klasörünü kontrol edin.");
        // The last column is the number of mails the SMTP peer holds after the restart. It equals
        // what arrived before the kill, so a repeated send would show as one too many.
        QTest::newRow("undo delay") << QStringLiteral("delay") << notSent << 0;
        // The peer has the whole mail but the sender got no answer and cannot know its fate, so
        // the note warns that it may have gone.
        QTest::newRow("final dot, no reply yet") << QStringLiteral("dot") << mayHaveGone << 1;
        QTest::newRow("accepted, Sent copy under way") << QStringLiteral("sent-copy") << mayHaveGone << 1;
    }

    void killedDuringASend()
    {
        QFETCH(QString, stage);
        QFETCH(QString, note);
        QFETCH(int, delivered);
        smtp->clear();
        // Holding back the reply after the data keeps the "dot" row in its moment; the other rows
        // need the peer to answer normally.
        smtp->setHoldAfterData(stage == QLatin1String("dot"));
        QTcpServer silentImap; // takes the Sent copy's connection and never answers
        QVERIFY(silentImap.listen(QHostAddress::LocalHost));

        ProgramRig p;
        Account account;
        account.kind = AccountKind::imap;
        account.email = smtp->user();
        account.username = smtp->user();
        account.displayName = QStringLiteral("Ayşe Yılmaz");
        account.imapHost = QStringLiteral("127.0.0.1");
        account.imapPort = silentImap.serverPort();
        account.imapSecurity = Security::ssl;
        account.smtpHost = smtp->host();
        account.smtpPort = smtp->plainPort();
        account.smtpSecurity = Security::starttls;
        account.id = p.rig.db->insertAccount(account);
        p.rig.db->upsertFolder(*account.id, QStringLiteral("Sent"), QStringLiteral("Sent"), FolderRole::sent);
        // The probe inherits this process's environment, so both sides use the same folder.
        const QString pending = QDir(qEnvironmentVariable("TOLVI_DATA_DIR")).filePath(QStringLiteral("pending_sends"));

        QProcess probe;
        probe.setProcessChannelMode(QProcess::ForwardedChannels);
        // With 600 the probe is still in its undo delay when the draft is found; with 0 the other
        // rows go on to the server.
        probe.start(QStringLiteral(TOLVI_PENDING_SEND_PROBE),
                    {smtp->password(), stage == QLatin1String("delay") ? QStringLiteral("600") : QStringLiteral("0")});
        QVERIFY(probe.waitForStarted());
        if (stage == QLatin1String("delay"))
            QTRY_VERIFY_WITH_TIMEOUT(anyDraftKept(pending), 60000);
        else if (stage == QLatin1String("dot"))
            QTRY_COMPARE_WITH_TIMEOUT(smtp->messages().size(), 1, 60000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(silentImap.hasPendingConnections(), 60000);
        ::kill(pid_t(probe.processId()), SIGKILL);
        QVERIFY(probe.waitForFinished());
        // CrashExit shows that the signal ended the probe; one that finished or gave up by itself
        // would report NormalExit.
        QCOMPARE(probe.exitStatus(), QProcess::CrashExit);
        // The peer answers again, so a mail sent by the restart would go through like any other.
        smtp->setHoldAfterData(false);
        QVERIFY(anyDraftKept(pending));

        p.run();
        QTRY_VERIFY_WITH_TIMEOUT(p.window().findChild<ComposeView *>(), 20000);
        ComposeViewModel *composer = p.window().findChild<ComposeView *>()->model();
        QCOMPARE(composer->error(), note);
        QCOMPARE(composer->subject(), QStringLiteral("Yarıda kalan teklif"));
        QCOMPARE(composer->to(), QStringLiteral("Mehmet Kaya <mehmet@example.com>"));
        QCOMPARE(composer->sender().value().id, account.id);
        QVERIFY(composer->controller()->document()->toPlainText().contains(QStringLiteral("fiyatlar ektedir.")));
        QCOMPARE(composer->attachments().size(), 1);
        QCOMPARE(composer->attachments()[0].filename, QStringLiteral("fiyatlar.txt"));
        QCOMPARE(composer->attachments()[0].data, QByteArray("kalem 1: 40 TL\n"));
        // The restored composer is at rest: no undo delay runs and no send has begun, so the user
        // decides.
        QVERIFY(!composer->undoing());
        QVERIFY(!composer->sending());
        QCOMPARE(p.window().findChildren<ComposeView *>().size(), 1);
        // Once the composer has the mail, the copy on disk is gone; a leftover would be restored
        // again at the next start.
        QVERIFY(!anyDraftKept(pending));
        // Gives the event loop a turn, so a send already queued can begin before the mails are
        // counted.
        QTest::qWait(0);
        QCOMPARE(smtp->messages().size(), delivered); // nothing went again
    }
};

QTEST_MAIN(TestProgramPendingSends)
#include "test_program_pending_sends.moc"
