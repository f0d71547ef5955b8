// The assistant's queries on the store: inbox statistics and the filtered search, as records with
// the texts as stored (what the model is shown of them is tested in tests/ai).
#include "store/app_db.h"
#include "support/seeded_mailbox.h"
#include "support/temp_data_dir.h"

#include <QTest>

// Runs the store's two queries for the assistant, agentStats and agentSearch, against a seeded
// mailbox and compares the records they return with fixed lists. Expected times are offsets from
// SeededMailbox::kNow, and mails are named by their seed keys, which mailKeys looks up from the
// hits' ids. Qt Test calls init and cleanup around each test function and each data row, so mails
// that one test inserts do not reach the next. Lists are compared with their order, so the sort
// order of both queries is part of what is checked.
class TestAgentQueries : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDataDir> dir_;
    // Declared after dir_, so even without cleanup the mailbox would be destroyed before the
    // directory.
    std::unique_ptr<SeededMailbox> box_;

    AppDb &db() { return box_->db(); }
    // Keeps the order of the hits, so comparing the keys also checks the sort, which is newest
    // first.
    QStringList mailKeys(const QList<AgentSearchHit> &hits)
    {
        QStringList out;
        for (const AgentSearchHit &hit : hits)
            out << box_->keyOf(hit.id);
        return out;
    }
    static QStringList sendersOf(const AgentStats &stats)
    {
        QStringList out;
        for (const AgentSender &s : stats.topSenders)
            out << QStringLiteral("%1|%2|%3").arg(s.address, s.name).arg(s.count);
        return out;
    }
    // Adds count bare mails to the imap account's INBOX in one insertMails call. Uids start at
    // 1000 and rise by one, so they are distinct within the batch; the dates run back from one
    // minute before kNow, which makes the mail with i = 29 thirty minutes old.
    void addInboxMails(int count)
    {
        QList<ColumnValues> rows;
        for (int i = 0; i < count; ++i)
            rows << ColumnValues{{QStringLiteral("account_id"), box_->account(QStringLiteral("imap"))},
                                 {QStringLiteral("folder_id"), box_->folder(QStringLiteral("imap"), QStringLiteral("INBOX"))},
                                 {QStringLiteral("uid"), 1000 + i},
                                 {QStringLiteral("date"), SeededMailbox::kNow - (i + 1) * SeededMailbox::kMinute}};
        db().insertMails(rows);
    }

private Q_SLOTS:
    void init()
    {
        // The directory is made before the mailbox, and cleanup releases them in the opposite
        // order.
        dir_ = std::make_unique<TempDataDir>();
        box_ = std::make_unique<SeededMailbox>();
    }
    void cleanup()
    {
        // Releasing both here matters for the next init: a plain assignment would build the new
        // directory while the old one still existed.
        box_.reset();
        dir_.reset();
    }

    void statsOfTheLastThirtyDays()
    {
        const AgentStats stats = db().agentStats();
        // Without an argument the window begins 30 days before kNow, and the result reports that
        // start in since.
        QCOMPARE(stats.since, SeededMailbox::kNow - 30 * SeededMailbox::kDay);
        // Inbox mails of every account within 30 days, the archive's copy included.
        QCOMPARE(stats.total, 9);
        QCOMPARE(stats.unread, 6);
        QCOMPARE(stats.important, 3);
        QCOMPARE(stats.awaitingReply, 2);
        // Sorted by category name. The counts add up to the total: 2 + 2 + 1 + 1 + 1 + 2 = 9, so
        // an unclassified mail is counted as "unknown" and not dropped.
        const QList<std::pair<QString, qint64>> categories{{"customer", 2}, {"internal", 2},     {"newsletter", 1},
                                                           {"notification", 1}, {"supplier", 1}, {"unknown", 2}};
        QCOMPARE(stats.categories, categories);
        // Grouped by address whatever its case; the address as stored, the greatest name.
        QCOMPARE(sendersOf(stats), (QStringList{"cagri@musteri.com.tr|Çağrı Öğüt|2", "sule@tolvi.com.tr|Şule Doğan|2",
                                                "bildirim@kargo.com.tr|Kargo Takip|1", "bulten@haber.tolvi.com.tr|Tolvi Bülten|1",
                                                "ilker@tolvi.com.tr|İlker Ünal|1", "kerem@baska.com|Kerem Ak|1",
                                                "Ozgur@Celik-Insaat.com.tr|ÖZGÜR ÇELİK|1"}));
    }

    void topSendersGroupAddressesWhateverTheirCase()
    {
        // Differs from the seeded Ozgur@Celik-Insaat.com.tr only in case. At one hour old it lies
        // within the window and raises that sender's count from 1 to 2.
        db().insertMail({{QStringLiteral("account_id"), box_->account(QStringLiteral("api"))},
                         {QStringLiteral("folder_id"), box_->folder(QStringLiteral("api"), QStringLiteral("INBOX"))},
                         {QStringLiteral("uid"), 900},
                         {QStringLiteral("from_email"), QStringLiteral("OZGUR@celik-insaat.com.tr")},
                         {QStringLiteral("from_name"), QStringLiteral("Özgür Çelik")},
                         {QStringLiteral("date"), SeededMailbox::kNow - SeededMailbox::kHour}});
        const QList<AgentSender> top = db().agentStats().topSenders;
        // Still seven groups, as in statsOfTheLastThirtyDays: the new spelling joins an existing
        // group. With a count of 2 it moves up between cagri and sule, since equal counts are
        // ordered by address.
        QCOMPARE(top.size(), 7);
        // Lowered before comparing, because the test leaves open which of the two stored spellings
        // stands for the group.
        QCOMPARE(top[1].address.toLower(), QStringLiteral("ozgur@celik-insaat.com.tr"));
        // Both names begin with Ö; at the second letter "z" sorts after "Z", so "Özgür Çelik" is
        // greater than "ÖZGÜR ÇELİK".
        QCOMPARE(top[1].name, QStringLiteral("Özgür Çelik")); // the greater name
        QCOMPARE(top[1].count, 2);
    }

    void statsSinceAGivenTime()
    {
        // The start is inclusive: "bulten" is exactly six hours old.
        QCOMPARE(db().agentStats(SeededMailbox::kNow - 6 * SeededMailbox::kHour).total, 4);
        // A start in the future matches no mail. The start is still echoed in since, and the
        // counts must read 0 with both lists empty.
        const qint64 later = SeededMailbox::kNow + SeededMailbox::kHour;
        const AgentStats empty = db().agentStats(later);
        QCOMPARE(empty.since, later);
        QCOMPARE(QList<qint64>({empty.total, empty.unread, empty.important, empty.awaitingReply}), QList<qint64>({0, 0, 0, 0}));
        QVERIFY(empty.categories.isEmpty());
        QVERIFY(empty.topSenders.isEmpty());
    }

    void searchFilters_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("important");
        QTest::addColumn<bool>("unread");
        QTest::addColumn<QStringList>("mails");
        // The lower-case stem finds celik, whose text has ŞARTNAMESİ (see searchHitFields): words
        // match folded and from their beginning.
        QTest::newRow("text") << "şartname" << "" << "" << "" << false << false << QStringList{"celik"};
        // A text without search words adds no condition (the message list would find nothing).
        QTest::newRow("text without words is ignored") << "a" << "" << "supplier" << "" << false << false << QStringList{"celik"};
        // The sender filter looks at the From name and address and the To list, in any case.
        QTest::newRow("sender in Unicode capitals") << "" << "çelik" << "" << "" << false << false
                                                    << QStringList{"celik_yanit", "celik"};
        QTest::newRow("sender typed in capitals")
            << "" << "ŞULE" << "" << "" << false << false
            << QStringList{"ic_yazisma", "proje_cop", "proje_3", "proje_2", "proje_1", "arsiv_kimliksiz"};
        // In a LIKE pattern "_" stands for any one character and "%" for any run of them. Both
        // rows need them taken as typed; an unescaped "%" would return every mail with a sender.
        QTest::newRow("underscore is literal") << "" << "a_b" << "" << "" << false << false
                                               << QStringList{"ozel_karakter_yanit", "ozel_karakter"};
        QTest::newRow("percent is literal") << "" << "%" << "" << "" << false << false << QStringList{};
        // Filters combine with AND, and the role spans accounts. The search has no 30-day window,
        // so it finds three customer mails where the statistics count two.
        QTest::newRow("category and folder role") << "" << "" << "customer" << "inbox" << false << false
                                                  << QStringList{"teklif", "teklif_arsiv", "eski_arsiv"};
        // With no role given, mails in the trash are searched too: api_cop appears here and in the
        // trash row.
        QTest::newRow("important and unread") << "" << "" << "" << "" << true << true
                                              << QStringList{"teklif", "teklif_arsiv", "api_cop"};
        QTest::newRow("trash") << "" << "" << "" << "trash" << false << false << QStringList{"api_cop", "proje_cop"};
    }
    void searchFilters()
    {
        QFETCH(QString, query);
        QFETCH(QString, sender);
        QFETCH(QString, category);
        QFETCH(QString, role);
        QFETCH(bool, important);
        QFETCH(bool, unread);
        QFETCH(QStringList, mails);
        // The since and until members keep their defaults, so no row of the table depends on time.
        const AgentSearchFilter filter{.query = query, .sender = sender, .category = category, .folderRole = role,
                                       .importantOnly = important, .unreadOnly = unread};
        // The mailbox is seeded with 25 mails, so a limit of 40 cannot cut a result short.
        QCOMPARE(mailKeys(db().agentSearch(filter, 40)), mails);
    }

    void searchBetweenTimesInclusive()
    {
        // The mail "bulten" is exactly six hours old and so sits on the lower bound; celik, at
        // five hours, lies inside.
        const AgentSearchFilter filter{.since = SeededMailbox::kNow - 6 * SeededMailbox::kHour,
                                       .until = SeededMailbox::kNow - 4 * SeededMailbox::kHour};
        QCOMPARE(mailKeys(db().agentSearch(filter, 40)), (QStringList{"celik_yanit", "celik", "bulten"}));
    }

    void searchHitFields()
    {
        const QList<AgentSearchHit> hits = db().agentSearch({.query = QStringLiteral("şartname")}, 5);
        QCOMPARE(hits.size(), 1);
        const AgentSearchHit &celik = hits.first();
        QCOMPARE(celik.id, box_->mail(QStringLiteral("celik")));
        // Gathered into one list so that a failure reports the index of the first field that
        // differs. The summary is expected as an empty text.
        QCOMPARE((QStringList{celik.account, celik.folderRole, celik.fromName, celik.fromEmail, celik.to, celik.subject,
                              celik.snippet, celik.summary, celik.category}),
                 (QStringList{"mehmet@tolvi.com.tr", "inbox", "ÖZGÜR ÇELİK", "Ozgur@Celik-Insaat.com.tr",
                              "Mehmet Kaya <mehmet@tolvi.com.tr>", "İNŞAAT İHALESİ DUYURUSU",
                              "İHALE ŞARTNAMESİ EKTEDİR. SON BAŞVURU TARİHİ 10 MART.", "", "supplier"}));
        QCOMPARE(celik.date, SeededMailbox::kNow - 5 * SeededMailbox::kHour);
        QVERIFY(!celik.important && !celik.needsReply && !celik.seen && !celik.hasAttachments);

        // Here the searched text is a file name, combined with a role and a flag. Calling first()
        // needs at least one hit, so a search that finds nothing fails here and not at the checks
        // below.
        const AgentSearchHit teklif = db().agentSearch({.query = QStringLiteral("Teklif_Şubat_2025.pdf"),
                                                        .folderRole = QStringLiteral("inbox"), .importantOnly = true},
                                                       1)
                                          .first();
        QVERIFY(teklif.hasAttachments && teklif.important && teklif.needsReply);
    }

    // The store hands the texts over whole: clipping them is left to what shows them.
    void searchHitTextsAsStored()
    {
        const qint64 inbox = box_->folder(QStringLiteral("imap"), QStringLiteral("INBOX"));
        // Inserts a mail whose uid is 900 + uid and whose date is kNow + uid seconds or whatever
        // unit kNow has, so a larger number is a newer mail. The summary is a QVariant so that a
        // caller can store NULL as well as an empty text. Name and subject are left out on
        // purpose.
        const auto add = [&](qint64 uid, const QString &to, const QString &snippet, const QVariant &summary) {
            return db().insertMail({{QStringLiteral("account_id"), box_->account(QStringLiteral("imap"))},
                                     {QStringLiteral("folder_id"), inbox},
                                     {QStringLiteral("uid"), 900 + uid},
                                     {QStringLiteral("from_email"), QStringLiteral("adsiz@ornek.com")},
                                     {QStringLiteral("to_list"), to},
                                     {QStringLiteral("snippet"), snippet},
                                     {QStringLiteral("ai_summary"), summary},
                                     {QStringLiteral("date"), SeededMailbox::kNow + uid}});
        };
        // Mail 1 has a recipient list of 161 characters and a snippet of 241, mail 2 has 160 and
        // 240. A clip at 160 or 240 in the store would shorten the first and leave the second
        // whole.
        const QString to161 = QString(161, u'ş');
        QVERIFY(add(1, to161, QString(241, u'x'), QVariant()));
        QVERIFY(add(2, to161.left(160), QString(240, u'ö'), QStringLiteral("")));
        QVERIFY(add(3, QString(), QStringLiteral("kısa"), QStringLiteral("Yapay zekâ özeti")));
        const QList<AgentSearchHit> hits = db().agentSearch({.sender = QStringLiteral("adsiz@")}, 40);
        QCOMPARE(hits.size(), 3);
        // Newest first: uid 3, 2, 1. Missing texts read as empty ones.
        QCOMPARE((QStringList{hits[0].fromName, hits[0].fromEmail, hits[0].to, hits[0].subject, hits[0].summary}),
                 (QStringList{"", "adsiz@ornek.com", "", "", "Yapay zekâ özeti"}));
        QCOMPARE(hits[1].to, to161.left(160));
        // A null QString equals an empty one, so the stored "" of mail 2 and the NULL of mail 1
        // pass the same comparison.
        QCOMPARE(hits[1].summary, QString());
        QCOMPARE(hits[2].to, to161);
        QCOMPARE(hits[2].snippet, QString(241, u'x'));
        QCOMPARE(hits[2].summary, QString());
    }

    void searchLimitIsClamped_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("rows");
        // The limit is brought into the range 1 to 40: 0 and -5 become 1, 7 and 40 stay, 100
        // becomes 40.
        QTest::newRow("0 gives 1") << 0 << 1;
        QTest::newRow("negative gives 1") << -5 << 1;
        QTest::newRow("in range") << 7 << 7;
        QTest::newRow("40") << 40 << 40;
        QTest::newRow("100 gives 40") << 100 << 40;
    }
    void searchLimitIsClamped()
    {
        QFETCH(int, limit);
        QFETCH(int, rows);
        // The seeded mails alone are fewer than 40. With 30 more the empty filter matches 55, so
        // the row count is set by the limit and not by the data.
        addInboxMails(30); // 55 mails in all
        QCOMPARE(db().agentSearch({}, limit).size(), rows);
    }
};

QTEST_GUILESS_MAIN(TestAgentQueries)
#include "test_agent_queries.moc"
