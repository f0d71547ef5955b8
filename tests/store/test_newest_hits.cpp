// The search's newest hits when mail ids do not follow dates, and the newest date kept per
// block of ids that tells whether a mail below the hits read can be newer: it may be too high
// (a deleted mail), never lower than a mail of its block, through every change and for a
// store made before it.
#include "store/app_db.h"
#include "support/temp_data_dir.h"

#include <QSet>
#include <QTest>

namespace {

// Ids 1..1200 fill blocks 0..4 (256 ids each). A list of 10 reads the newest 256 hits first,
// ids 945..1200, so ids 768..944 of block 3 lie below them in a block they partly cover.
constexpr int kMails = 1200;
constexpr int kLimit = 10;
constexpr qint64 kNewest = 1'000'000'000;

// Mails whose kept block date is lower than their own date, or that have none.
qint64 mailsAboveTheirBlock(AppDb &db)
{
    return db.db()
        .scalar(QStringLiteral("SELECT COUNT(*) FROM mails m LEFT JOIN mail_date_blocks b ON b.block = m.id >> 8 "
                               "WHERE b.max_date IS NULL OR b.max_date < m.date"))
        .toLongLong();
}

ColumnValues mailRow(qint64 uid, qint64 date, qint64 folder = 1)
{
    return {{QStringLiteral("account_id"), 1},
            {QStringLiteral("folder_id"), folder},
            {QStringLiteral("uid"), uid},
            {QStringLiteral("subject"), QStringLiteral("Haftalık rapor")},
            {QStringLiteral("date"), date}};
}

} // namespace

class TestNewestHits : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDataDir> dir_;
    std::unique_ptr<AppDb> db_;

    AppDb &db() { return *db_; }

    // kMails mails that all match the search, stored in id order and dated by id, except the
    // ids in newer: those are dated after every other mail, the lower id the newer.
    void storeMails(const QSet<qint64> &newer)
    {
        QList<ColumnValues> rows;
        for (qint64 id = 1; id <= kMails; ++id)
            rows << mailRow(id, newer.contains(id) ? kNewest - id : id * 1000);
        const QList<std::optional<qint64>> ids = db().insertMails(rows);
        QCOMPARE(ids.last().value_or(0), kMails);
    }
    QList<qint64> searched()
    {
        QList<qint64> ids;
        for (const MailItem &m : db().listMails(QStringLiteral("rapor"), {.limit = kLimit}))
            ids << m.id;
        return ids;
    }
    QList<qint64> newestByDate()
    {
        QList<qint64> ids;
        for (const Row &r : db().db().query(QStringLiteral("SELECT id FROM mails ORDER BY date DESC LIMIT ?"), {kLimit}))
            ids << r.integer(QStringLiteral("id"));
        return ids;
    }

private Q_SLOTS:
    void init()
    {
        dir_ = std::make_unique<TempDataDir>();
        db_ = AppDb::open();
        db().db().exec(QStringLiteral(
            "INSERT INTO accounts (id, email, display_name, username, imap_host, imap_port, imap_security,"
            " smtp_host, smtp_port, smtp_security, color, created_at) VALUES"
            " (1, 'a@example.com', 'A', 'a', 'h', 993, 'ssl', 'h', 465, 'ssl', 0, 0);"
            "INSERT INTO folders (id, account_id, path, name, role) VALUES (1, 1, 'INBOX', 'INBOX', 'inbox'),"
            " (2, 1, 'Arşiv', 'Arşiv', 'archive');"));
    }
    void cleanup()
    {
        db_.reset();
        dir_.reset();
    }

    void newestHitsWhereverTheirIds_data()
    {
        QTest::addColumn<QList<qint64>>("newer");
        QTest::newRow("dates follow ids") << QList<qint64>{};
        QTest::newRow("in a full block far below the hits read") << QList<qint64>{5};
        QTest::newRow("just below the hits read, in their block") << QList<qint64>{944};
        QTest::newRow("first id of the block the hits read begin in") << QList<qint64>{768};
        QTest::newRow("last id of the block below theirs") << QList<qint64>{767};
        QTest::newRow("spread over every block") << QList<qint64>{1, 300, 600, 900, 1100};
    }
    void newestHitsWhereverTheirIds()
    {
        QFETCH(QList<qint64>, newer);
        storeMails(QSet<qint64>(newer.cbegin(), newer.cend()));
        QCOMPARE(mailsAboveTheirBlock(db()), 0);
        QCOMPARE(searched(), newestByDate());
        for (qint64 id : newer)
            QVERIFY(searched().contains(id));
    }

    // Hits whose ids lie close together take their dates from the newest dates of the store:
    // right when those hold enough hits, and when other mail is newer than every hit.
    void newestHitsBeneathNewerMailThatDoesNotMatch_data()
    {
        QTest::addColumn<int>("others");
        QTest::newRow("a few newer mails among the newest dates") << 100;
        QTest::newRow("the newest dates none of the hits") << 900;
    }
    void newestHitsBeneathNewerMailThatDoesNotMatch()
    {
        QFETCH(int, others);
        storeMails({});
        QList<ColumnValues> rows;
        for (qint64 i = 1; i <= others; ++i) {
            ColumnValues row = mailRow(kMails + i, kNewest + i);
            row[3].second = QStringLiteral("Toplantı");
            rows << row;
        }
        db().insertMails(rows);
        QList<qint64> expected;
        for (qint64 id = kMails; id > kMails - kLimit; --id)
            expected << id;
        QCOMPARE(searched(), expected);
    }

    // Found again, moved, deleted or re-dated: no mail is ever newer than its block says, and
    // a block left too high by a deletion only costs a look at its rows.
    void blockDatesFollowEveryChange()
    {
        storeMails({5, 300});
        // Found again with another date: the stored mail keeps its own.
        db().insertMails({mailRow(5, 1), mailRow(2000, kNewest + 1, 2)});
        db().moveMail(300, 2);
        QCOMPARE(mailsAboveTheirBlock(db()), 0);
        QCOMPARE(searched(), newestByDate());
        QCOMPARE(searched().mid(0, 3), (QList<qint64>{kMails + 1, 5, 300}));

        // The newest of block 0 gone: its block stays high, the list is still right.
        db().deleteMail(5);
        QCOMPARE(searched(), newestByDate());
        QVERIFY(!searched().contains(5));

        // A mail of block 2 dated after all others comes first.
        db().db().run(QStringLiteral("UPDATE mails SET date = ? WHERE id = 600"), {kNewest + 2});
        QCOMPARE(mailsAboveTheirBlock(db()), 0);
        QCOMPARE(searched().first(), 600);

        // Stored by plain SQL, as a release without the block code stores it: its block is
        // raised all the same.
        db().db().run(QStringLiteral("INSERT INTO mails (account_id, folder_id, uid, subject, date) "
                                     "VALUES (1, 1, 5000, 'Haftalık rapor', ?)"),
                      {kNewest + 3});
        QCOMPARE(mailsAboveTheirBlock(db()), 0);
        QCOMPARE(searched(), newestByDate());
        QCOMPARE(searched(), newestByDate());
    }

    void storeOfTheVersionBeforeGetsItsBlocks()
    {
        storeMails({5, 944});
        db().db().exec(QStringLiteral("DROP TRIGGER mail_date_blocks_ai; DROP TRIGGER mail_date_blocks_au; DROP TABLE mail_date_blocks;"
                                      "DROP INDEX mails_thread_key; DROP TRIGGER mails_thread_key_ai; DROP TRIGGER mails_thread_key_au;"
                                      "ALTER TABLE mails DROP COLUMN thread_key; PRAGMA user_version = 10"));
        db_.reset();
        db_ = AppDb::open();
        QCOMPARE(db().db().scalar(QStringLiteral("SELECT COUNT(*) FROM mail_date_blocks")).toLongLong(), 5);
        QCOMPARE(mailsAboveTheirBlock(db()), 0);
        QCOMPARE(searched(), newestByDate());
        QCOMPARE(searched().mid(0, 2), (QList<qint64>{5, 944}));
    }
};

QTEST_GUILESS_MAIN(TestNewestHits)
#include "test_newest_hits.moc"
