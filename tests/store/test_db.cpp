// The SQLite wrapper: binding and reading each value kind, rows by name, errors.
#include "store/db.h"
#include "support/own_tmpfs.h"
#include "support/temp_data_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sqlite3.h>
#include <functional>
#include <unistd.h>

class TestDb : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The page cache given back in steps: each step frees about its share, reads in between
    // still answer, and at the end the cache is empty and has its own size again.
    void cacheGoesBackInSteps()
    {
        QTemporaryDir dir;
        Db db(dir.filePath(QStringLiteral("t.db")));
        db.exec(QStringLiteral("PRAGMA cache_size = -65536; PRAGMA temp.cache_size = -3000; CREATE TABLE t (b);"));
        db.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                               "INSERT INTO t SELECT randomblob(4000) FROM n"));
        const auto cached = [&] {
            int used = 0;
            int highest = 0;
            sqlite3_db_status(db.handle(), SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0);
            return qint64(used);
        };
        const QString read = QStringLiteral("SELECT sum(length(b)) FROM t");
        db.releaseMemory();
        QCOMPARE(db.scalar(read).toLongLong(), 8'000'000);
        const qint64 full = cached();
        QVERIFY2(full > 8'000'000, qPrintable(QString::number(full)));

        constexpr int kStep = 256;
        constexpr qint64 kStepBytes = kStep * 4096;
        QVERIFY(!db.releaseMemoryStep(kStep));
        QVERIFY2(cached() < full && cached() > full - 2 * kStepBytes, qPrintable(QString::number(cached())));
        QVERIFY(!db.releaseMemoryStep(kStep));
        QCOMPARE(db.scalar(read).toLongLong(), 8'000'000);
        QVERIFY(cached() < full - kStepBytes);
        int steps = 2;
        while (!db.releaseMemoryStep(kStep))
            QVERIFY(++steps < 20);
        QVERIFY(steps >= 6);
        QVERIFY2(cached() < 64 * 1024, qPrintable(QString::number(cached())));
        QCOMPARE(db.scalar(QStringLiteral("PRAGMA cache_size")).toInt(), -65536);
        QCOMPARE(db.scalar(QStringLiteral("PRAGMA temp.cache_size")).toInt(), -3000);
        db.scalar(read);
        QVERIFY(cached() >= full - kStepBytes);

        // A step after the end starts a release anew.
        QVERIFY(!db.releaseMemoryStep(kStep));
    }

    // A full disk is told in Turkish with the data folder: on a small tmpfs of its own (in a user
    // namespace) where the session allows one, else at SQLite's own page limit.
    void fullDiskIsToldInTurkish()
    {
        const QString inside = owntmpfs::inside();
        QTemporaryDir scratch;
        QString folder = inside;
        if (inside.isEmpty()) {
            const owntmpfs::Run run = owntmpfs::again("test_db", "fullDiskIsToldInTurkish", QStringLiteral("256k"));
            if (run == owntmpfs::Run::passed)
                return; // passed on its tmpfs
            QVERIFY2(run == owntmpfs::Run::unavailable, "the case failed on its tmpfs");
            folder = scratch.path(); // no namespace or tmpfs here: SQLite's page limit
        }
        const bool wasSet = qEnvironmentVariableIsSet("TOLVI_DATA_DIR");
        const QByteArray before = qgetenv("TOLVI_DATA_DIR");
        qputenv("TOLVI_DATA_DIR", folder.toUtf8());
        QString text;
        {
            Db db(folder + QStringLiteral("/t.db"));
            db.exec(QStringLiteral("CREATE TABLE t (b)"));
            if (inside.isEmpty())
                db.exec(QStringLiteral("PRAGMA max_page_count = 20"));
            try {
                for (int i = 0; i < 10000; ++i)
                    db.run(QStringLiteral("INSERT INTO t VALUES (randomblob(4096))"));
            } catch (const SqliteError &e) {
                text = QString::fromUtf8(e.what());
            }
        }
        if (wasSet)
            qputenv("TOLVI_DATA_DIR", before);
        else
            qunsetenv("TOLVI_DATA_DIR");
        QCOMPARE(text, QStringLiteral("Disk dolu: ") + folder + QStringLiteral(" klasöründe yer açın."));
    }

    // An I/O error at the system call is told in Turkish with the data folder: the store's file
    // is made read-only under SQLite, so its next write fails in the kernel (EBADF).
    void diskErrorIsToldInTurkish()
    {
        const TempDataDir folder;
        const QString path = folder.file(QStringLiteral("t.db"));
        Db db(path);
        db.exec(QStringLiteral("CREATE TABLE t (b); INSERT INTO t VALUES (1)"));
        const QByteArray native = QFile::encodeName(path);
        int replaced = 0;
        for (const QFileInfo &link : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files)) {
            if (link.symLinkTarget() != path)
                continue;
            const int readOnly = ::open(native.constData(), O_RDONLY);
            QVERIFY(readOnly >= 0);
            QVERIFY(::dup2(readOnly, link.fileName().toInt()) >= 0);
            ::close(readOnly);
            ++replaced;
        }
        QCOMPARE(replaced, 1);
        QString text;
        try {
            db.run(QStringLiteral("INSERT INTO t VALUES (randomblob(100000))"));
        } catch (const SqliteError &e) {
            text = QString::fromUtf8(e.what());
        }
        QCOMPARE(text, QStringLiteral("Disk hatası: ") + folder.path()
                           + QStringLiteral(" klasörü okunamadı ya da yazılamadı; diskin bağlı ve sağlam olduğunu denetleyin."));
    }

    void bindsAndReadsEachKind()
    {
        QTemporaryDir dir;
        Db db(dir.filePath(QStringLiteral("t.db")));
        db.exec(QStringLiteral("CREATE TABLE t (a, b, c, d, e, f)"));
        const QByteArray blob("\x00\x01\xFF", 3);
        db.run(QStringLiteral("INSERT INTO t VALUES (?, ?, ?, ?, ?, ?)"),
               {true, qint64(1) << 40, 2.5, QStringLiteral("Çağrı İŞ 😀"), blob, QVariant()});
        const Row r = *db.queryOne(QStringLiteral("SELECT * FROM t"));
        QCOMPARE(r.columns(), (QStringList{"a", "b", "c", "d", "e", "f"}));
        QVERIFY(r.flag(QStringLiteral("a")));
        QCOMPARE(r.integer(QStringLiteral("b")), qint64(1) << 40);
        QCOMPARE(r.value(QStringLiteral("c")).toDouble(), 2.5);
        QCOMPARE(r.text(QStringLiteral("d")), QStringLiteral("Çağrı İŞ 😀"));
        QCOMPARE(r.value(QStringLiteral("e")).toByteArray(), blob);
        QVERIFY(r.isNull(QStringLiteral("f")));
        QCOMPARE(r.text(QStringLiteral("f"), QStringLiteral("yok")), QStringLiteral("yok"));
        QVERIFY(!r.optionalInteger(QStringLiteral("f")));
        QVERIFY(!r.value(QStringLiteral("missing")).isValid());
        QCOMPARE(db.scalar(QStringLiteral("SELECT typeof(d) || length(CAST(d AS BLOB)) FROM t")).toString(), QStringLiteral("text18")); // UTF-8 text
    }

    void duplicateColumnNamesFindTheFirst()
    {
        QTemporaryDir dir;
        Db db(dir.filePath(QStringLiteral("t.db")));
        const Row r = *db.queryOne(QStringLiteral("SELECT 1 AS id, 2 AS id, 2 AS flag"));
        QCOMPARE(r.integer(QStringLiteral("id")), 1);
        QVERIFY(!r.flag(QStringLiteral("flag"))); // only 1 counts as true
    }

    void errorsCarrySqliteText()
    {
        QTemporaryDir dir;
        Db db(dir.filePath(QStringLiteral("t.db")));
        try {
            db.query(QStringLiteral("SELECT * FROM nowhere"));
            QFAIL("no error");
        } catch (const SqliteError &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("no such table")), e.what());
        }
        db.close();
        QVERIFY_THROWS_EXCEPTION(SqliteError, db.run(QStringLiteral("SELECT 1")));
    }

    // A write lock held by another connection past the busy time-out: our text, for the
    // statement, the transaction start and a script alike.
    void lockPastTheBusyTimeOut()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.db"));
        Db holder(path);
        holder.exec(QStringLiteral("PRAGMA journal_mode=WAL; CREATE TABLE t (a)"));
        holder.exec(QStringLiteral("BEGIN IMMEDIATE"));
        holder.run(QStringLiteral("INSERT INTO t VALUES (1)"));
        Db waiter(path);
        waiter.setBusyTimeout(20);
        const std::function<void()> writes[] = {
            [&] { waiter.run(QStringLiteral("INSERT INTO t VALUES (2)")); },
            [&] { waiter.exec(QStringLiteral("BEGIN IMMEDIATE")); },
            [&] { waiter.exec(QStringLiteral("INSERT INTO t VALUES (3); INSERT INTO t VALUES (4)")); },
        };
        for (const auto &write : writes) {
            try {
                write();
                QFAIL("the write did not wait for the lock");
            } catch (const SqliteError &e) {
                QVERIFY(e.busy());
                QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Veritabanı başka bir işlem tarafından kilitli. Veritabanını kullanan öteki programı kapatıp yeniden deneyin."));
            }
        }
        // Reading is not held up in WAL mode, and other errors keep SQLite's text.
        QCOMPARE(waiter.scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 0);
        try {
            waiter.run(QStringLiteral("INSERT INTO nowhere VALUES (1)"));
            QFAIL("no error");
        } catch (const SqliteError &e) {
            QVERIFY(!e.busy());
            QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("no such table")), e.what());
        }
        holder.exec(QStringLiteral("COMMIT"));
        waiter.run(QStringLiteral("INSERT INTO t VALUES (2)"));
    }
};

QTEST_GUILESS_MAIN(TestDb)
#include "test_db.moc"
