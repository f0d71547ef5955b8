// The search index's vocabulary: kept with the mail through every kind of change and rollback,
// words of mails that are gone taken out again, built for older stores, and searches with it
// finding exactly what the prefix query finds.
#include "store/app_db.h"
#include "store/fts_query.h"
#include "store/store_writer.h"
#include "support/seeded_mailbox.h"
#include "support/temp_data_dir.h"
#include "support/wait.h"

#include <QSet>
#include <QTest>
#include <algorithm>

namespace {

// The index's words that the vocabulary lacks: a search for a prefix of one would miss mails.
QStringList missingWords(AppDb &db)
{
    db.db().exec(QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS temp.index_words USING fts5vocab(main, mails_search, row)"));
    QStringList out;
    for (const Row &r : db.db().query(QStringLiteral("SELECT term FROM temp.index_words EXCEPT SELECT term FROM search_terms")))
        out << r.text(QStringLiteral("term"));
    return out;
}

bool hasWord(AppDb &db, const QString &word)
{
    return db.db().optionalInteger(QStringLiteral("SELECT 1 FROM search_terms WHERE term = ?"), {word}).has_value();
}

QList<qint64> sorted(QList<qint64> ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace

class TestSearchTerms : public QObject {
    Q_OBJECT

    // Each test's own data folder, and the seeded mailbox in it.
    struct Seeded {
        TempDataDir dir;
        SeededMailbox box;
    };
    std::unique_ptr<Seeded> seeded_;
    SeededMailbox *box_ = nullptr;

    AppDb &db() { return box_->db(); }
    qint64 inbox() { return box_->folder(QStringLiteral("imap"), QStringLiteral("INBOX")); }
    ColumnValues mailRow(qint64 uid, const QString &subject, const QString &body = {})
    {
        return {{QStringLiteral("account_id"), box_->account(QStringLiteral("imap"))},
                {QStringLiteral("folder_id"), inbox()},
                {QStringLiteral("uid"), uid},
                {QStringLiteral("subject"), subject},
                {QStringLiteral("body_text"), body},
                {QStringLiteral("date"), SeededMailbox::kNow - uid * SeededMailbox::kMinute}};
    }
    qint64 insert(qint64 uid, const QString &subject, const QString &body = {})
    {
        return db().insertMail(mailRow(uid, subject, body)).value();
    }
    // What the plain prefix query of the index finds, every hit.
    QList<qint64> prefixHits(const QString &text)
    {
        QList<qint64> ids;
        const QString q = ftsQuery(text);
        if (q.isEmpty())
            return ids;
        for (const Row &r : db().db().query(QStringLiteral("SELECT rowid FROM mails_search WHERE mails_search MATCH ?"), {q}))
            ids << r.integer(QStringLiteral("rowid"));
        return sorted(ids);
    }

private Q_SLOTS:
    void init()
    {
        seeded_ = std::make_unique<Seeded>();
        box_ = &seeded_->box;
    }
    void cleanup() { seeded_.reset(); }

    // Every word the index holds is in the vocabulary after inserts, bodies, attachment text,
    // subject changes and deletions, on this connection and on a second one.
    void vocabularyFollowsEveryChange()
    {
        QVERIFY(db().db().scalar(QStringLiteral("SELECT COUNT(*) FROM search_terms")).toLongLong() > 50);
        QCOMPARE(missingWords(db()), QStringList());

        const qint64 id = insert(500, QStringLiteral("Keşif raporu"));
        db().setFullBody(id, {}, QString(), QStringLiteral("önizleme"), QStringLiteral("Sözleşme taslağı ektedir"));
        db().setAttachmentText(id, QStringLiteral("Bütçe tablosu"), 1);
        db().db().run(QStringLiteral("UPDATE mails SET subject = 'Yeni başlık' WHERE id = ?"), {id});
        db().deleteMail(box_->mail(QStringLiteral("teklif")));
        for (const char *word : {"kesif", "sozlesme", "butce", "baslik"})
            QVERIFY2(hasWord(db(), QString::fromLatin1(word)), word);

        auto other = AppDb::openAt(db().path());
        other->insertMails({mailRow(501, QStringLiteral("Zeytinyağı siparişi")), mailRow(502, QStringLiteral("Zeytin"))});
        QVERIFY(hasWord(db(), QStringLiteral("zeytinyagi")));
        QCOMPARE(missingWords(db()), QStringList());
    }

    // The words only a mail that is gone (deleted, its folder emptied, its subject changed)
    // held leave the vocabulary; words other mails still hold stay, and so does every word of
    // the index.
    void wordsOfGoneMailsAreTakenOut_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("mail deleted") << QStringLiteral("delete");
        QTest::newRow("folder emptied") << QStringLiteral("clear");
        QTest::newRow("subject changed") << QStringLiteral("subject");
    }
    void wordsOfGoneMailsAreTakenOut()
    {
        QFETCH(QString, change);
        const qint64 id = insert(500, QStringLiteral("Tekbaşına ortak"));
        insert(501, QStringLiteral("ortak"));
        QVERIFY(hasWord(db(), QStringLiteral("tekbasina")));
        if (change == QStringLiteral("delete"))
            db().deleteMail(id);
        else if (change == QStringLiteral("clear"))
            db().clearFolder(inbox());
        else
            db().db().run(QStringLiteral("UPDATE mails SET subject = 'ortak yenisi' WHERE id = ?"), {id});
        QVERIFY(db().searchTerms().mayHaveGone());
        QVERIFY(db().pruneSearchTerms(100000) > 0);
        QVERIFY(!hasWord(db(), QStringLiteral("tekbasina")));
        QCOMPARE(hasWord(db(), QStringLiteral("ortak")), change != QStringLiteral("clear"));
        QCOMPARE(hasWord(db(), QStringLiteral("yenisi")), change == QStringLiteral("subject"));
        QCOMPARE(missingWords(db()), QStringList());
        QCOMPARE(db().db().scalar(QStringLiteral("SELECT COUNT(*) FROM search_terms_gone")).toLongLong(), 0);
        QVERIFY(!db().searchTerms().mayHaveGone());
    }

    // A prefix that began too many words while their mails were there becomes whole words again
    // once enough of them are gone, and still finds what the prefix query finds.
    void prefixExpandsAgainAfterDeletions()
    {
        QList<ColumnValues> rows;
        for (int i = 0; i < kMaxPrefixWords + 5; ++i)
            rows << mailRow(800 + i, QStringLiteral("zq%1kelime").arg(i));
        db().insertMails(rows);
        const QString text = QStringLiteral("zq");
        QCOMPARE(searchMatch(db().db(), db().searchTerms(), text), ftsQuery(text));
        for (int i = 0; i < 10; ++i)
            db().deleteMail(*db().mailIdByUid(inbox(), 800 + i));
        db().pruneSearchTerms(100000);
        QVERIFY(searchMatch(db().db(), db().searchTerms(), text) != ftsQuery(text));
        QList<qint64> found;
        for (const MailItem &m : db().listMails(text, {.limit = 1000}))
            found << m.id;
        QCOMPARE(found.size(), kMaxPrefixWords - 5);
        QCOMPARE(sorted(found), prefixHits(text));
    }

    // A word taken out is written again by the next mail that has it, also by a connection
    // whose cache knew it from before the prune (another connection pruned it).
    void prunedWordsAreWrittenAgain()
    {
        auto other = AppDb::openAt(db().path());
        other->insertMail(mailRow(500, QStringLiteral("Kayısı reçeli")));
        QVERIFY(other->searchTerms().knownCount() > 0); // committed: its cache knows "kayisi"
        insert(501, QStringLiteral("Kayısı"));
        db().deleteMail(*db().mailIdByUid(inbox(), 500));
        db().deleteMail(*db().mailIdByUid(inbox(), 501));
        db().pruneSearchTerms(100000);
        QVERIFY(!hasWord(db(), QStringLiteral("kayisi")));

        other->insertMail(mailRow(502, QStringLiteral("Kayısı yine")));
        QVERIFY(hasWord(db(), QStringLiteral("kayisi")));
        db().deleteMail(*db().mailIdByUid(inbox(), 502));
        db().pruneSearchTerms(100000);
        insert(503, QStringLiteral("reçeli kayısı")); // this connection's own cache
        QVERIFY(hasWord(db(), QStringLiteral("kayisi")));
        QVERIFY(hasWord(db(), QStringLiteral("receli")));
        QCOMPARE(missingWords(db()), QStringList());
        QCOMPARE(db().listMails(QStringLiteral("kayı")).size(), 1);
    }

    // The store writer takes the words out after the job that deleted their mail.
    void writerPrunesAfterDeletions()
    {
        const qint64 id = insert(500, QStringLiteral("Yalnızca burada"));
        StoreWriter writer(db().path(), db().clock());
        wait(writer.run([id](AppDb &w) { w.deleteMail(id); }));
        const bool left = wait(writer.run([](AppDb &w) {
            return w.db().optionalInteger(QStringLiteral("SELECT 1 FROM search_terms WHERE term = 'yalnizca'")).has_value();
        }));
        QVERIFY(!left);
        QCOMPARE(missingWords(db()), QStringList());
    }

    // A word written by a change that was undone is not taken for known: the next mail with
    // it writes it again, and the vocabulary still holds every word of the index.
    void undoneWordsAreWrittenAgain_data()
    {
        QTest::addColumn<QString>("undo");
        QTest::newRow("transaction rolled back") << QStringLiteral("transaction");
        QTest::newRow("savepoint rolled back, transaction committed") << QStringLiteral("savepoint");
        QTest::newRow("statement failed, transaction committed") << QStringLiteral("statement");
    }
    void undoneWordsAreWrittenAgain()
    {
        QFETCH(QString, undo);
        insert(600, QStringLiteral("kelimeler")); // committed: the cache knows its words
        const QString subject = QStringLiteral("kelime yepyeni");
        // The mail inserted in a transaction (a savepoint inside another) that gives up.
        const auto insertGivenUp = [&] {
            try {
                db().runInTransaction([&] {
                    insert(601, subject);
                    throw std::runtime_error("vazgeçildi");
                });
            } catch (const std::runtime_error &) {
            }
        };
        if (undo == QStringLiteral("transaction")) {
            insertGivenUp();
            QVERIFY(!hasWord(db(), QStringLiteral("yepyeni")));
            insert(602, subject);
        } else {
            db().runInTransaction([&] {
                if (undo == QStringLiteral("savepoint")) {
                    insertGivenUp();
                } else {
                    // A multi-row insert whose second row meets a stored (folder, uid): the whole
                    // statement is undone after the first row's trigger wrote its words.
                    QVERIFY_THROWS_EXCEPTION(SqliteError, db().db().run(QStringLiteral(
                        "INSERT INTO mails (account_id, folder_id, uid, subject, date) VALUES (?1, ?2, 601, ?3, 1), (?1, ?2, 600, 'x', 2)"),
                        {box_->account(QStringLiteral("imap")), inbox(), subject}));
                }
                insert(602, subject);
            });
        }
        QVERIFY(hasWord(db(), QStringLiteral("kelime")));
        QVERIFY(hasWord(db(), QStringLiteral("yepyeni")));
        QCOMPARE(missingWords(db()), QStringList());
        // Later mails still find the words known, and the search finds the mail.
        insert(603, subject);
        QCOMPARE(missingWords(db()), QStringList());
        QCOMPARE(box_->keys(db().listMails(QStringLiteral("yepy"))).size(), 2);
        QVERIFY(db().searchTerms().knownCount() > 0);
    }

    // A search finds exactly the mails the prefix query of the index finds, whether its words
    // become whole words, stay prefixes (too many words, a word of no letters) or find nothing.
    void searchFindsWhatThePrefixQueryFinds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expanded"); // some word became whole words
        QTest::newRow("one prefix") << QStringLiteral("rapo") << true;
        QTest::newRow("whole word is a prefix too") << QStringLiteral("rapor") << true;
        QTest::newRow("two prefixes") << QStringLiteral("topla rapo") << true;
        QTest::newRow("Turkish letters folded") << QStringLiteral("ÇİÇEK") << true;
        QTest::newRow("marks only the tokenizer takes off") << QStringLiteral("café") << true;
        QTest::newRow("address: a phrase of tokens") << QStringLiteral("ayse@tolvi") << true;
        QTest::newRow("domain with dots") << QStringLiteral("tolvi.com.tr") << true;
        QTest::newRow("word of a deleted mail") << QStringLiteral("silinecek") << true;
        QTest::newRow("old subject of a changed mail") << QStringLiteral("eskibaslik") << true;
        QTest::newRow("too many words: the prefix stays") << QStringLiteral("ra") << false;
        QTest::newRow("no such word") << QStringLiteral("zzyzx") << false;
        QTest::newRow("punctuation only word") << QStringLiteral("__ rapo") << true;
        QTest::newRow("digits") << QStringLiteral("2024") << true;
    }
    void searchFindsWhatThePrefixQueryFinds()
    {
        QFETCH(QString, text);
        QFETCH(bool, expanded);
        QList<ColumnValues> rows;
        const QStringList subjects{QStringLiteral("Haftalık rapor"), QStringLiteral("Raporlama toplantısı"),
                                   QStringLiteral("Toplam raporu 2024"), QStringLiteral("Café menüsü"),
                                   QStringLiteral("Kafeterya"), QStringLiteral("cafeterya açıldı"),
                                   QStringLiteral("Toplantı raporları")};
        for (qsizetype i = 0; i < subjects.size(); ++i)
            rows << mailRow(700 + i, subjects.at(i));
        for (int i = 0; i < kMaxPrefixWords + 5; ++i) // more words of "ra" than a search writes out
            rows << mailRow(800 + i, QStringLiteral("ra%1kelime").arg(i));
        db().insertMails(rows);
        db().deleteMail(insert(900, QStringLiteral("silinecek silinecekler")));
        insert(901, QStringLiteral("silinecekler kalsın"));
        const qint64 changed = insert(902, QStringLiteral("eskibaslik"));
        db().db().run(QStringLiteral("UPDATE mails SET subject = 'yenibaslik' WHERE id = ?"), {changed});

        QCOMPARE(searchMatch(db().db(), db().searchTerms(), text) != ftsQuery(text), expanded);
        const QList<qint64> expected = prefixHits(text);
        QList<qint64> found;
        for (const MailItem &m : db().listMails(text, {.limit = 1000}))
            found << m.id;
        QCOMPARE(sorted(found), expected);
        // The assistant's search reads the same query, at most 40 of its hits.
        const QList<AgentSearchHit> agent = db().agentSearch({.query = text}, AppDb::kAgentMaxRows);
        QCOMPARE(agent.size(), std::min<qsizetype>(expected.size(), AppDb::kAgentMaxRows));
        for (const AgentSearchHit &h : agent)
            QVERIFY(expected.contains(h.id));
    }
};

QTEST_GUILESS_MAIN(TestSearchTerms)
#include "test_search_terms.moc"
