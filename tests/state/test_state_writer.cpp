// The window's state with its store writer, on the real service backend and the fake service:
// a failure of the writer as the user reads it, disposing during a sync, the window's small writes
// on the writer, and two windows (two states, two writers) syncing on one file.
#include "state_rig.h"

#include "state/list_source.h"
#include "state/window_settings.h"
#include "store/store_writer.h"
#include "support/fake_tolvi_records.h"

#include <QTest>

namespace {

// A service account of the rig, signed in, with `count` messages in its inbox.
Account serviceAccount(StateRig &rig, const QString &email, int count)
{
    rig.service.addAccount(email, QStringLiteral("parola"));
    rig.service.addFolder(email, QStringLiteral("INBOX"), QStringLiteral("Gelen Kutusu"));
    for (int i = 1; i <= count; ++i)
        rig.service.addMessage(email, QStringLiteral("INBOX"),
                               FakeTolviService::Message::simple(QStringLiteral("İleti %1").arg(i),
                                                                 QStringLiteral("ali@musteri.com"),
                                                                 QStringLiteral("Metin %1").arg(i)));
    Account account = Account::api(0xFF2563EB, QStringLiteral("Hesap"), email);
    account.id = rig.db->insertAccount(account);
    wait(rig.store.write(account.tokenKey(), rig.service.issueToken(email)));
    return account;
}

qint64 countOf(AppDb &db, const QString &sql, const QVariantList &params = {})
{
    return db.db().scalar(sql, params).toLongLong();
}

} // namespace

class TestStateWriter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void writerFailureReadsAsOnTheWindowsConnection()
    {
        StateRig rig;
        rig.useFake = false;
        const Account account = serviceAccount(rig, QStringLiteral("ayse@tolvi.test"), 3);
        // The same refusal on the window's own connection gives the text the user must read.
        const QString trigger = QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON mails "
                                               "BEGIN SELECT RAISE(ABORT, 'veritabanı dolu (deneme)'); END;");
        rig.db->db().exec(trigger);
        rig.start();

        wait(rig.state->sync().syncAll());
        QCOMPARE(rig.state->bars().error(), QStringLiteral("ayse@tolvi.test: veritabanı dolu (deneme)"));
        QCOMPARE(rig.state->db().account(*account.id)->lastError, QStringLiteral("veritabanı dolu (deneme)"));
        QCOMPARE(countOf(rig.state->db(), QStringLiteral("SELECT COUNT(*) FROM mails")), 0);

        // The page's cursor was not advanced: once the store takes mail again, all of it comes.
        rig.state->db().db().exec(QStringLiteral("DROP TRIGGER refuse"));
        wait(rig.state->sync().syncAll());
        QCOMPARE(countOf(rig.state->db(), QStringLiteral("SELECT COUNT(*) FROM mails")), 3);
        QCOMPARE(rig.state->bars().error(), std::nullopt);
    }

    void disposeDuringASyncKeepsWhatWasCommitted()
    {
        StateRig rig;
        rig.useFake = false;
        const QString email = QStringLiteral("ayse@tolvi.test");
        serviceAccount(rig, email, 1000);
        rig.service.setMaxPageSize(50);
        // Pages come slowly, so the dispose falls in the middle of the sync.
        rig.service.stallNext(QStringLiteral("/sync"), 100, 1000);
        const QString file = rig.db->path();
        rig.start();

        // A second connection watches the file; the state is disposed once some pages are in.
        auto watcher = AppDb::openAt(file);
        QCoro::Task<> pass = rig.state->sync().syncAll();
        QTRY_VERIFY_WITH_TIMEOUT(countOf(*watcher, QStringLiteral("SELECT COUNT(*) FROM mails")) >= 50, 20000);
        rig.state->dispose();
        wait(std::move(pass)); // ends quietly
        rig.state.reset();

        // Every committed page is whole with its cursor: the rows are exactly the UIDs up to it.
        const qint64 stored = countOf(*watcher, QStringLiteral("SELECT COUNT(*) FROM mails"));
        const qint64 cursor = countOf(*watcher, QStringLiteral("SELECT last_uid FROM folders WHERE path = 'INBOX'"));
        QVERIFY(stored >= 50);
        QVERIFY2(stored < 1000, "the sync ended before the dispose");
        QCOMPARE(stored % 50, 0);
        QCOMPARE(countOf(*watcher, QStringLiteral("SELECT COUNT(*) FROM mails WHERE uid <= ?"), {cursor}), stored);

        // A new window goes on from there: nothing lost, nothing twice.
        const std::unique_ptr<AppState> next = rig.openAnother();
        wait(next->sync().syncAll());
        QCOMPARE(countOf(*watcher, QStringLiteral("SELECT COUNT(*) FROM mails")), 1000);
        QCOMPARE(countOf(*watcher, QStringLiteral("SELECT COUNT(DISTINCT uid) FROM mails")), 1000);
    }

    // The window's small writes (settings, a mail opened and read, its flag) go through the
    // writer, never its own connection; the window reads each at once, and a dispose right
    // after a write keeps it.
    void windowWritesGoThroughTheWriter()
    {
        StateRig rig;
        rig.useFake = false;
        const Account account = serviceAccount(rig, QStringLiteral("ayse@tolvi.test"), 1);
        const QString file = rig.db->path();
        rig.start();
        wait(rig.state->sync().syncAll());
        const qint64 id = rig.db->db().scalar(QStringLiteral("SELECT id FROM mails")).toLongLong();
        auto watcher = AppDb::openAt(file);

        QStringList windowWrites;
        rig.db->db().watchQueries([&windowWrites](const QString &sql) {
            const QString head = sql.trimmed().left(6).toUpper();
            if (head == QLatin1String("INSERT") || head == QLatin1String("UPDATE") || head == QLatin1String("DELETE"))
                windowWrites << sql;
        });

        WindowSettings &settings = rig.state->settings();
        settings.setCompactList(true);
        settings.setPaneWidth(QStringLiteral("liste"), 333);
        QVERIFY(settings.compactList());
        QCOMPARE(settings.paneWidth(QStringLiteral("liste"), 300), 333);
        QTRY_COMPARE(watcher->setting(QStringLiteral("ui.w_liste")), QStringLiteral("333"));
        QCOMPARE(watcher->setting(QStringLiteral("ui.density")), QStringLiteral("compact"));

        // Opening an unread mail reads it as seen before the list is read again.
        rig.state->list().selectSource(ListSource::ofFolder(rig.folder(rig.inboxOf(*account.id))));
        QCOMPARE(rig.state->list().mails().size(), 1);
        const MailItem mail = rig.mail(id);
        QVERIFY(!mail.seen);
        wait(rig.state->actions().open(mail));
        QVERIFY(rig.state->list().mails().first().seen);
        QVERIFY(watcher->mail(id)->seen);
        wait(rig.state->actions().toggleFlag(rig.mail(id)));
        QVERIFY(rig.state->list().mails().first().flagged);
        QCOMPARE(rig.state->bars().error(), std::nullopt);

        settings.toggleSidebar();
        settings.setCompactList(false);
        QVERIFY(!settings.compactList());
        QCOMPARE(windowWrites, QStringList());
        rig.db->db().watchQueries({});
        rig.state->dispose();
        rig.state.reset();
        QCOMPARE(watcher->setting(QStringLiteral("ui.sidebar_hidden")), QStringLiteral("1"));
        QVERIFY(!watcher->setting(QStringLiteral("ui.density")));
        QVERIFY(watcher->mail(id)->flagged);
    }

    void twoWindowsOnOneFile()
    {
        StateRig rig;
        rig.useFake = false;
        serviceAccount(rig, QStringLiteral("ayse@tolvi.test"), 120);
        serviceAccount(rig, QStringLiteral("mehmet@tolvi.test"), 80);
        rig.service.setMaxPageSize(20);
        rig.start();
        const std::unique_ptr<AppState> second = rig.openAnother();

        // Both windows sync every account at once, each through its own writer.
        QCoro::Task<> first = rig.state->sync().syncAll();
        QCoro::Task<> other = second->sync().syncAll();
        wait(std::move(first));
        wait(std::move(other));
        QCOMPARE(rig.state->bars().error(), std::nullopt);
        QCOMPARE(second->bars().error(), std::nullopt);
        // A message stored twice only refreshes its flags: every message is there once.
        QCOMPARE(countOf(rig.state->db(), QStringLiteral("SELECT COUNT(*) FROM mails")), 200);
        QCOMPARE(countOf(second->db(), QStringLiteral("SELECT COUNT(*) FROM mails")), 200);
    }
};

QTEST_MAIN(TestStateWriter)
#include "test_state_writer.moc"
