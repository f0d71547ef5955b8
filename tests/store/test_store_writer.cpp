// The store writer: jobs in order on a connection of their own, their results and failures
// back on the caller's thread, a write of the window's connection beside a long job, closing
// with work queued, the window's writes in front of the batches, grouped jobs in one transaction,
// two writers on one file, the writer's checkpoints and its merge of the search index at idle.
#include "core/failure.h"
#include "model/account.h"
#include "store/app_db.h"
#include "store/store_writer.h"
#include "support/temp_data_dir.h"
#include "support/wait.h"

#include <QFileInfo>
#include <QTest>
#include <QThread>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

class TestFailure : public Failure {
public:
    using Failure::Failure;
};

qint64 addAccount(AppDb &db, const QString &email)
{
    Account account;
    account.email = email;
    return db.insertAccount(account);
}

qint64 setting(AppDb &db, const QString &key)
{
    return db.setting(key).value_or(QStringLiteral("-1")).toLongLong();
}

// An inbox whose search index keeps every statement's segment: FTS5's own merging is off, so
// the segments stay until the writer merges them.
struct Inbox {
    qint64 account = 0;
    qint64 folder = 0;
};
Inbox inboxWithoutIndexMerging(AppDb &db)
{
    const qint64 account = addAccount(db, QStringLiteral("ayse@example.com"));
    db.db().exec(QStringLiteral("INSERT INTO mails_search(mails_search, rank) VALUES ('automerge', 0)"));
    return {account, db.upsertFolder(account, QStringLiteral("INBOX"), QStringLiteral("INBOX"), FolderRole::inbox).id};
}

// The order jobs ran in, and a gate that holds a job on the writer until the test lets it go.
struct Turns {
    std::mutex mutex;
    QStringList order;
    std::atomic<bool> started = false, release = false;

    void note(const QString &what)
    {
        std::lock_guard lock(mutex);
        order << what;
    }
    void hold()
    {
        started = true;
        while (!release)
            std::this_thread::sleep_for(1ms);
    }
    void waitStarted()
    {
        while (!started)
            std::this_thread::sleep_for(1ms);
    }
};

} // namespace

class TestStoreWriter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void jobsRunInOrderAndAnswerOnTheCallersThread()
    {
        TempDataDir dir;
        auto db = AppDb::openAt(dir.file(QStringLiteral("tolvi_mail.db")));
        StoreWriter writer(db->path(), db->clock());

        // Submitted together, run one after another: each sees the one before.
        std::vector<QCoro::Task<qint64>> tasks;
        for (int i = 0; i < 5; ++i)
            tasks.push_back(writer.run([i](AppDb &w) {
                const qint64 before = w.setting(QStringLiteral("n")).value_or(QStringLiteral("0")).toLongLong();
                w.setSetting(QStringLiteral("n"), QString::number(before * 10 + i + 1));
                return before;
            }));
        QList<qint64> seen;
        for (QCoro::Task<qint64> &t : tasks)
            seen << wait(std::move(t));
        QCOMPARE(seen, (QList<qint64>{0, 1, 12, 123, 1234}));
        // Committed: the window's connection reads it.
        QCOMPARE(setting(*db, QStringLiteral("n")), 12345);

        QThread *caller = QThread::currentThread();
        QThread *ranOn = nullptr;
        const auto where = [&ranOn](AppDb &) { ranOn = QThread::currentThread(); };
        auto probe = [](StoreWriter *w, std::function<void(AppDb &)> job, QThread **resumed) -> QCoro::Task<> {
            QCoro::Task<> t = w->run(std::move(job));
            co_await std::move(t);
            *resumed = QThread::currentThread();
        };
        QThread *resumed = nullptr;
        wait(probe(&writer, where, &resumed));
        QVERIFY(ranOn && ranOn != caller);
        QCOMPARE(resumed, caller);
    }

    void failuresKeepTypeAndTextAndRollBack()
    {
        TempDataDir dir;
        auto db = AppDb::openAt(dir.file(QStringLiteral("tolvi_mail.db")));
        StoreWriter writer(db->path(), db->clock());

        // Ours: the same class and message, and nothing of the job stays.
        try {
            wait(writer.run([](AppDb &w) {
                w.setSetting(QStringLiteral("half"), QStringLiteral("1"));
                throw TestFailure(QStringLiteral("Kayıt yazılamadı: disk dolu"));
            }));
            QFAIL("no failure");
        } catch (const TestFailure &e) {
            QCOMPARE(e.message(), QStringLiteral("Kayıt yazılamadı: disk dolu"));
        }
        QVERIFY(!db->setting(QStringLiteral("half")));

        // SQLite's: the same code and text as on the window's own connection.
        const QString bad = QStringLiteral("INSERT INTO no_such_table VALUES (1)");
        int localCode = 0;
        QString localText;
        try {
            db->db().run(bad);
        } catch (const SqliteError &e) {
            localCode = e.code();
            localText = QString::fromUtf8(e.what());
        }
        QVERIFY(localCode != 0);
        try {
            wait(writer.run([bad](AppDb &w) { w.db().run(bad); }));
            QFAIL("no failure");
        } catch (const SqliteError &e) {
            QCOMPARE(e.code(), localCode);
            QCOMPARE(QString::fromUtf8(e.what()), localText);
        }
        // The writer goes on after a failure.
        QCOMPARE(wait(writer.run([](AppDb &) { return 7; })), 7);
    }

    void windowWriteBesideALongJob()
    {
        TempDataDir dir;
        auto db = AppDb::openAt(dir.file(QStringLiteral("tolvi_mail.db")));
        const qint64 account = addAccount(*db, QStringLiteral("ayse@example.com"));
        const qint64 folder = db->upsertFolder(account, QStringLiteral("INBOX"), QStringLiteral("INBOX"), FolderRole::inbox).id;
        db->db().run(QStringLiteral("INSERT INTO mails (account_id, folder_id, uid, date) VALUES (?, ?, 1, 0)"),
                     {account, folder});
        const qint64 mail = db->db().lastInsertId();
        StoreWriter writer(db->path(), db->clock());

        // A job that holds its write transaction for a while, as a large batch does.
        std::atomic<bool> holding = false;
        QCoro::Task<> longJob = writer.run([&holding, account, folder](AppDb &w) {
            w.db().run(QStringLiteral("INSERT INTO mails (account_id, folder_id, uid, date) VALUES (?, ?, 2, 0)"),
                       {account, folder});
            holding = true;
            std::this_thread::sleep_for(300ms);
        });
        while (!holding)
            std::this_thread::sleep_for(1ms);
        // The window's flag toggle waits for that transaction, then succeeds.
        db->setFlagged(mail, true);
        wait(std::move(longJob));
        QCOMPARE(db->mail(mail)->flagged, true);
        QCOMPARE(db->db().scalar(QStringLiteral("SELECT COUNT(*) FROM mails")).toLongLong(), 2);
    }

    void closingFinishesTheRunningJobAndDropsTheQueue()
    {
        TempDataDir dir;
        auto db = AppDb::openAt(dir.file(QStringLiteral("tolvi_mail.db")));
        StoreWriter writer(db->path(), db->clock());

        std::atomic<bool> started = false;
        QCoro::Task<> running = writer.run([&started](AppDb &w) {
            started = true;
            std::this_thread::sleep_for(100ms);
            w.setSetting(QStringLiteral("running"), QStringLiteral("1"));
        });
        QCoro::Task<> queued = writer.run([](AppDb &w) { w.setSetting(QStringLiteral("queued"), QStringLiteral("1")); });
        while (!started)
            std::this_thread::sleep_for(1ms);
        writer.close();
        QVERIFY(!writer.isOpen());

        wait(std::move(running));
        QCOMPARE(db->setting(QStringLiteral("running")), QStringLiteral("1"));
        // What the window's connection says once closed, and nothing of the job ran.
        QCOMPARE(failureTextOf(std::move(queued)), QStringLiteral("database is closed"));
        QVERIFY(!db->setting(QStringLiteral("queued")));
        QCOMPARE(failureTextOf(writer.run([](AppDb &) {})), QStringLiteral("database is closed"));
    }

    // The window's writes go in front of the batches queued, in their own order, and a close
    // still runs those queued before it while the batches behind fail.
    void windowWritesGoFirstAndSurviveTheClose()
    {
        TempDataDir dir;
        auto db = AppDb::openAt(dir.file(QStringLiteral("tolvi_mail.db")));
        StoreWriter writer(db->path(), db->clock());
        Turns t;
        const auto holdThenNote = [&t](const QString &what) {
            return [&t, what](AppDb &) {
                t.hold();
                t.note(what);
            };
        };
        QCoro::Task<> running = writer.run(holdThenNote(QStringLiteral("running")));
        t.waitStarted();
        QCoro::Task<> batch = writer.run([&](AppDb &) { t.note(QStringLiteral("batch")); });
        QCoro::Task<> first = writer.runFirst([&](AppDb &w) {
            t.note(QStringLiteral("window 1"));
            w.setSetting(QStringLiteral("a"), QStringLiteral("1"));
        });
        QCoro::Task<int> second = writer.runFirst([&](AppDb &) {
            t.note(QStringLiteral("window 2"));
            return 2;
        });
        t.release = true;
        wait(std::move(batch));
        QCOMPARE(t.order, (QStringList{QStringLiteral("running"), QStringLiteral("window 1"), QStringLiteral("window 2"),
                                       QStringLiteral("batch")}));
        QCOMPARE(wait(std::move(second)), 2);
        wait(std::move(first));
        QCOMPARE(db->setting(QStringLiteral("a")), QStringLiteral("1"));
        wait(std::move(running));

        // Closed while a job runs: the window's write queued before the close commits, the
        // batch queued before it does not run, and nothing queued afterwards runs.
        t.order.clear();
        t.started = false;
        t.release = false;
        running = writer.run(holdThenNote(QStringLiteral("running")));
        t.waitStarted();
        QCoro::Task<> dropped = writer.run([&](AppDb &w) { w.setSetting(QStringLiteral("batch"), QStringLiteral("1")); });
        QCoro::Task<> kept = writer.runFirst([&](AppDb &w) { w.setSetting(QStringLiteral("window"), QStringLiteral("1")); });
        std::thread closing([&writer] { writer.close(); });
        while (writer.isOpen())
            std::this_thread::sleep_for(1ms);
        QCOMPARE(failureTextOf(writer.runFirst([](AppDb &) {})), QStringLiteral("database is closed"));
        t.release = true;
        closing.join();
        wait(std::move(running));
        wait(std::move(kept));
        QCOMPARE(db->setting(QStringLiteral("window")), QStringLiteral("1"));
        QCOMPARE(failureTextOf(std::move(dropped)), QStringLiteral("database is closed"));
        QVERIFY(!db->setting(QStringLiteral("batch")));
    }

    // Grouped jobs queued together share one transaction, each in a savepoint: one that throws
    // leaves nothing and fails alone; one whose failure took the whole transaction with it fails
    // the jobs before it too, and the jobs behind run in a transaction of their own.
    void groupedJobsFailAlone_data()
    {
        QTest::addColumn<bool>("losesTransaction");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<bool>("firstFails");
        QTest::newRow("throws") << false << QStringList{QStringLiteral("a"), QStringLiteral("c")} << false;
        QTest::newRow("transaction rolled back") << true << QStringList{QStringLiteral("c")} << true;
    }
    void groupedJobsFailAlone()
    {
        QFETCH(bool, losesTransaction);
        QFETCH(QStringList, kept);
        QFETCH(bool, firstFails);
        TempDataDir dir;
        auto db = AppDb::openAt(dir.file(QStringLiteral("tolvi_mail.db")));
        StoreWriter writer(db->path(), db->clock());

        Turns t;
        QCoro::Task<> holding = writer.run([&t](AppDb &) { t.hold(); });
        t.waitStarted();
        const auto set = [](const QString &key) { return [key](AppDb &w) { w.setSetting(key, QStringLiteral("1")); }; };
        QCoro::Task<> a = writer.runGrouped(set(QStringLiteral("a")));
        QCoro::Task<> b = writer.runGrouped([losesTransaction](AppDb &w) {
            w.setSetting(QStringLiteral("b"), QStringLiteral("1"));
            if (losesTransaction) // as SQLite does on some hard errors (a full disk, an I/O error)
                w.db().exec(QStringLiteral("ROLLBACK"));
            throw TestFailure(QStringLiteral("Kayıt yazılamadı: disk dolu"));
        });
        QCoro::Task<int> c = writer.runGrouped([](AppDb &w) {
            w.setSetting(QStringLiteral("c"), QStringLiteral("1"));
            return 3;
        });
        t.release = true;
        wait(std::move(holding));

        QCOMPARE(wait(std::move(c)), 3);
        const std::optional<QString> refused(QStringLiteral("Kayıt yazılamadı: disk dolu"));
        QCOMPARE(failureTextOf(std::move(b)), refused);
        QCOMPARE(failureTextOf(std::move(a)), firstFails ? refused : std::nullopt);
        QStringList stored;
        for (const QString &key : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
            if (db->setting(key))
                stored << key;
        QCOMPARE(stored, kept);
        if (!losesTransaction)
            QCOMPARE(writer.largestGroup(), 3);
    }

    // A window write queued while a group runs ends the group: it waits for the job running
    // and that commit only, and the grouped jobs behind it run after it.
    void windowWriteEndsAGroup()
    {
        TempDataDir dir;
        auto db = AppDb::openAt(dir.file(QStringLiteral("tolvi_mail.db")));
        StoreWriter writer(db->path(), db->clock());
        Turns t;
        QCoro::Task<> first = writer.runGrouped([&t](AppDb &) {
            t.hold();
            t.note(QStringLiteral("grouped 1"));
        });
        t.waitStarted();
        QCoro::Task<> second = writer.runGrouped([&](AppDb &) { t.note(QStringLiteral("grouped 2")); });
        QCoro::Task<> third = writer.runGrouped([&](AppDb &) { t.note(QStringLiteral("grouped 3")); });
        QCoro::Task<> window = writer.runFirst([&](AppDb &) { t.note(QStringLiteral("window")); });
        t.release = true;
        wait(std::move(third));
        wait(std::move(window));
        wait(std::move(first));
        wait(std::move(second));
        QCOMPARE(t.order, (QStringList{QStringLiteral("grouped 1"), QStringLiteral("window"), QStringLiteral("grouped 2"),
                                       QStringLiteral("grouped 3")}));
        QCOMPARE(writer.largestGroup(), 2); // the two behind the window's write
    }

    // At idle the writer merges the search index's segments into one, and every mail is still
    // found.
    void mergesTheSearchIndexAtIdle()
    {
        TempDataDir dir;
        auto db = AppDb::openAt(dir.file(QStringLiteral("tolvi_mail.db")));
        const Inbox inbox = inboxWithoutIndexMerging(*db);
        const qint64 account = inbox.account;
        const qint64 folder = inbox.folder;
        StoreWriter writer(db->path(), db->clock());
        constexpr int kMails = 12;
        int segments = 0;
        for (int uid = 1; uid <= kMails; ++uid)
            segments = wait(writer.run([account, folder, uid](AppDb &w) {
                w.db().run(QStringLiteral("INSERT INTO mails (account_id, folder_id, uid, subject, date) VALUES (?, ?, ?, ?, ?)"),
                           {account, folder, uid, QStringLiteral("Rapor %1").arg(uid), uid});
                return w.searchSegments(); // counted before an idle moment could merge them
            }));
        QCOMPARE(segments, kMails);
        QTRY_COMPARE_WITH_TIMEOUT(db->searchSegments(), 1, 30000);
        QCOMPARE(db->listMails(QStringLiteral("rapor")).size(), kMails);
    }

    // A large index and a few small segments written since: merging would write the whole index
    // again for little, so it waits until those beside the largest hold half its pages.
    void searchMergeWaitsForTheNewSegmentsToGrow()
    {
        TempDataDir dir;
        auto db = AppDb::openAt(dir.file(QStringLiteral("tolvi_mail.db")));
        const Inbox inbox = inboxWithoutIndexMerging(*db);
        const qint64 account = inbox.account;
        const qint64 folder = inbox.folder;
        int next = 1;
        const auto store = [&](int mails) { // one statement, so one segment
            db->db().run(QStringLiteral("INSERT INTO mails (account_id, folder_id, uid, subject, date) "
                                        "WITH RECURSIVE n(i) AS (SELECT ? UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                        "SELECT ?, ?, i, 'Rapor kelime' || i || ' sayfa' || (i * 7), i FROM n"),
                         {next, next + mails - 1, account, folder});
            next += mails;
        };
        store(4000);
        for (int i = 0; i < 9; ++i)
            store(1);
        QCOMPARE(db->searchSegments(), 10);
        QVERIFY(!db->searchMergeDue(8));
        store(2000);
        QVERIFY(db->searchMergeDue(8));
        QVERIFY(!db->searchMergeDue(11)); // not more than 11 segments
    }

    void checkpointsFollowTheLogsGrowth()
    {
        TempDataDir dir;
        auto db = AppDb::openAt(dir.file(QStringLiteral("tolvi_mail.db")));
        StoreWriter::takeCheckpointsFrom(*db);
        db->db().exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")); // the schema in the file
        StoreWriter writer(db->path(), db->clock());
        const QString path = db->path();
        const qint64 empty = QFileInfo(path).size();
        // The file's free pages (the indexes a migration dropped) take the first copied pages.
        const qint64 emptyInUse = empty - db->db().scalar(QStringLiteral("PRAGMA freelist_count")).toLongLong()
                                              * db->db().scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
        const QString value(256 * 1024, QLatin1Char('x')); // about 64 pages a commit
        int written = 0;
        const auto write = [&](int commits) {
            for (int end = written + commits; written < end; ++written)
                wait(writer.run([value, n = written](AppDb &w) { w.setSetting(QStringLiteral("blob.%1").arg(n), value); }));
            writer.settleCheckpoints(); // they run on a thread of their own, after the commit
        };

        // A reader's snapshot keeps the checkpoint past 1,000 pages from copying anything.
        db->db().exec(QStringLiteral("BEGIN"));
        QCOMPARE(db->db().scalar(QStringLiteral("SELECT COUNT(*) FROM settings WHERE key LIKE 'blob.%'")).toLongLong(), 0);
        write(20);
        QCOMPARE(QFileInfo(path).size(), empty);
        db->db().exec(QStringLiteral("COMMIT"));

        // The next commit does not try again at once (each try syncs the log first) ...
        write(1);
        QCOMPARE(QFileInfo(path).size(), empty);
        // ... but once the log has grown by 1,000 pages more, it copies the whole log back.
        write(16);
        QVERIFY2(QFileInfo(path).size() > emptyInUse + 30 * 256 * 1024, qPrintable(QString::number(QFileInfo(path).size())));
        QCOMPARE(db->db().scalar(QStringLiteral("SELECT COUNT(*) FROM settings WHERE key LIKE 'blob.%'")).toLongLong(), 37);
    }

    void twoWritersOnOneFile()
    {
        TempDataDir dir;
        auto db = AppDb::openAt(dir.file(QStringLiteral("tolvi_mail.db")));
        StoreWriter first(db->path(), db->clock());
        StoreWriter second(db->path(), db->clock());
        const auto add = [](int n) {
            return [n](AppDb &w) {
                for (int i = 0; i < 50; ++i)
                    w.setSetting(QStringLiteral("k%1_%2").arg(n).arg(i), QString::number(i));
            };
        };
        std::vector<QCoro::Task<>> tasks;
        for (int n = 0; n < 10; ++n)
            tasks.push_back((n % 2 ? first : second).run(add(n)));
        for (QCoro::Task<> &t : tasks)
            wait(std::move(t));
        QCOMPARE(db->db().scalar(QStringLiteral("SELECT COUNT(*) FROM settings WHERE key LIKE 'k%'")).toLongLong(), 500);
    }
};

QTEST_GUILESS_MAIN(TestStoreWriter)
#include "test_store_writer.moc"
