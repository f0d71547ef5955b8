// The assistant's queries: inbox statistics and the filtered search with its row format.
// Local times are checked in Istanbul time (UTC+3 all year).
#include "core/json.h"
#include "store/app_db.h"
#include "support/seeded_mailbox.h"
#include "support/temp_data_dir.h"

#include <QTest>
#include <ctime>

namespace {

QStringList keysOf(const Json &object)
{
    QStringList out;
    for (const auto &item : object.items())
        out << QString::fromStdString(item.key());
    return out;
}

} // namespace

class TestAgentQueries : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDataDir> dir_;
    std::unique_ptr<SeededMailbox> box_;

    AppDb &db() { return box_->db(); }
    QStringList mailKeys(const QList<Json> &rows)
    {
        QStringList out;
        for (const Json &r : rows)
            out << box_->keyOf(r.at("id").get<qint64>());
        return out;
    }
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
    void initTestCase()
    {
        qputenv("TZ", "Europe/Istanbul");
        tzset();
    }
    void init()
    {
        dir_ = std::make_unique<TempDataDir>();
        box_ = std::make_unique<SeededMailbox>();
    }
    void cleanup()
    {
        box_.reset();
        dir_.reset();
    }

    void statsOfTheLastThirtyDays()
    {
        const Json stats = db().agentStats();
        QCOMPARE(keysOf(stats), (QStringList{"baslangic", "toplam", "okunmamis", "onemli", "yanit_bekleyen", "kategoriler",
                                             "en_cok_yazanlar"}));
        // 2025-02-01 09:00 UTC is noon in Istanbul.
        QCOMPARE(stats.at("baslangic").get<std::string>(), "2025-02-01T12:00:00.000");
        // Inbox mails of every account within 30 days, the archive's copy included.
        QCOMPARE(stats.at("toplam").get<int>(), 9);
        QCOMPARE(stats.at("okunmamis").get<int>(), 6);
        QCOMPARE(stats.at("onemli").get<int>(), 3);
        QCOMPARE(stats.at("yanit_bekleyen").get<int>(), 2);
        QCOMPARE(json::dump(stats.at("kategoriler")),
                 QStringLiteral(R"({"customer":2,"internal":2,"newsletter":1,"notification":1,"supplier":1,"unknown":2})"));
        // Grouped by address whatever its case; the address as stored, the greatest name.
        const Json &top = stats.at("en_cok_yazanlar");
        QStringList senders;
        for (const Json &s : top) {
            QCOMPARE(keysOf(s), (QStringList{"adres", "ad", "adet"}));
            senders << QStringLiteral("%1|%2|%3").arg(json::text(s, "adres"), json::text(s, "ad"), json::text(s, "adet"));
        }
        QCOMPARE(senders, (QStringList{"cagri@musteri.com.tr|Çağrı Öğüt|2", "sule@tolvi.com.tr|Şule Doğan|2",
                                       "bildirim@kargo.com.tr|Kargo Takip|1", "bulten@haber.tolvi.com.tr|Tolvi Bülten|1",
                                       "ilker@tolvi.com.tr|İlker Ünal|1", "kerem@baska.com|Kerem Ak|1",
                                       "Ozgur@Celik-Insaat.com.tr|ÖZGÜR ÇELİK|1"}));
    }

    void topSendersGroupAddressesWhateverTheirCase()
    {
        db().insertMail({{QStringLiteral("account_id"), box_->account(QStringLiteral("api"))},
                         {QStringLiteral("folder_id"), box_->folder(QStringLiteral("api"), QStringLiteral("INBOX"))},
                         {QStringLiteral("uid"), 900},
                         {QStringLiteral("from_email"), QStringLiteral("OZGUR@celik-insaat.com.tr")},
                         {QStringLiteral("from_name"), QStringLiteral("Özgür Çelik")},
                         {QStringLiteral("date"), SeededMailbox::kNow - SeededMailbox::kHour}});
        const Json top = db().agentStats().at("en_cok_yazanlar");
        QCOMPARE(top.size(), 7u);
        QCOMPARE(json::text(top[1], "adres").toLower(), QStringLiteral("ozgur@celik-insaat.com.tr"));
        QCOMPARE(json::text(top[1], "ad"), QStringLiteral("Özgür Çelik")); // the greater name
        QCOMPARE(top[1].at("adet").get<int>(), 2);
    }

    void statsSinceAGivenTime()
    {
        // The start is inclusive: "bulten" is exactly six hours old.
        QCOMPARE(db().agentStats(SeededMailbox::kNow - 6 * SeededMailbox::kHour).at("toplam").get<int>(), 4);
        const Json empty = db().agentStats(SeededMailbox::kNow + SeededMailbox::kHour);
        QCOMPARE(json::dump(empty), QStringLiteral(R"({"baslangic":"2025-03-03T13:00:00.000","toplam":0,"okunmamis":0,)"
                                                   R"("onemli":0,"yanit_bekleyen":0,"kategoriler":{},"en_cok_yazanlar":[]})"));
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
        QTest::newRow("text") << "şartname" << "" << "" << "" << false << false << QStringList{"celik"};
        // A text without search words adds no condition (the message list would find nothing).
        QTest::newRow("text without words is ignored") << "a" << "" << "supplier" << "" << false << false << QStringList{"celik"};
        // The sender filter looks at the From name and address and the To list, in any case.
        QTest::newRow("sender in Unicode capitals") << "" << "çelik" << "" << "" << false << false
                                                    << QStringList{"celik_yanit", "celik"};
        QTest::newRow("sender typed in capitals")
            << "" << "ŞULE" << "" << "" << false << false
            << QStringList{"ic_yazisma", "proje_cop", "proje_3", "proje_2", "proje_1", "arsiv_kimliksiz"};
        QTest::newRow("underscore is literal") << "" << "a_b" << "" << "" << false << false
                                               << QStringList{"ozel_karakter_yanit", "ozel_karakter"};
        QTest::newRow("percent is literal") << "" << "%" << "" << "" << false << false << QStringList{};
        QTest::newRow("category and folder role") << "" << "" << "customer" << "inbox" << false << false
                                                  << QStringList{"teklif", "teklif_arsiv", "eski_arsiv"};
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
        const AgentSearchFilter filter{.query = query, .sender = sender, .category = category, .folderRole = role,
                                       .importantOnly = important, .unreadOnly = unread};
        QCOMPARE(mailKeys(db().agentSearch(filter, 40)), mails);
    }

    void searchBetweenTimesInclusive()
    {
        const AgentSearchFilter filter{.since = SeededMailbox::kNow - 6 * SeededMailbox::kHour,
                                       .until = SeededMailbox::kNow - 4 * SeededMailbox::kHour};
        QCOMPARE(mailKeys(db().agentSearch(filter, 40)), (QStringList{"celik_yanit", "celik", "bulten"}));
    }

    void searchRowFormat()
    {
        const QList<Json> rows = db().agentSearch({.query = QStringLiteral("şartname")}, 5);
        QCOMPARE(rows.size(), 1);
        const Json expected = Json::parse(R"({"id":0,"hesap":"mehmet@tolvi.com.tr","klasor":"inbox",
            "kimden":"ÖZGÜR ÇELİK <Ozgur@Celik-Insaat.com.tr>","kime":"Mehmet Kaya <mehmet@tolvi.com.tr>",
            "konu":"İNŞAAT İHALESİ DUYURUSU","tarih":"2025-03-03T07:00:00.000",
            "ozet":"İHALE ŞARTNAMESİ EKTEDİR. SON BAŞVURU TARİHİ 10 MART.","kategori":"supplier",
            "onemli":false,"yanit_bekliyor":false,"okundu":false,"ek_var":false})");
        Json row = rows.first();
        QCOMPARE(row.at("id").get<qint64>(), box_->mail(QStringLiteral("celik")));
        row["id"] = 0;
        QCOMPARE(json::dump(row), json::dump(expected)); // key order included

        const Json teklif = db().agentSearch({.query = QStringLiteral("Teklif_Şubat_2025.pdf"), .folderRole = QStringLiteral("inbox"),
                                              .importantOnly = true},
                                             1)
                                .first();
        for (const char *key : {"ek_var", "onemli", "yanit_bekliyor"})
            QCOMPARE(json::dump(teklif.at(key)), QStringLiteral("true"));
    }

    void searchRowTexts()
    {
        const qint64 inbox = box_->folder(QStringLiteral("imap"), QStringLiteral("INBOX"));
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
        const QString to161 = QString(161, u'ş');
        const QString snippet240 = QString(240, u'ö');
        QVERIFY(add(1, to161, QString(241, u'x'), QVariant()));
        QVERIFY(add(2, to161.left(160), snippet240, QStringLiteral("")));
        QVERIFY(add(3, QString(), QStringLiteral("kısa"), QStringLiteral("Yapay zekâ özeti")));
        const QList<Json> rows = db().agentSearch({.sender = QStringLiteral("adsiz@")}, 40);
        QCOMPARE(rows.size(), 3);
        // Newest first: uid 3, 2, 1.
        QCOMPARE(json::text(rows[0], "kimden"), QStringLiteral(" <adsiz@ornek.com>"));
        QCOMPARE(json::text(rows[0], "ozet"), QStringLiteral("Yapay zekâ özeti"));
        QCOMPARE(json::text(rows[0], "kime"), QString());
        QCOMPARE(json::text(rows[0], "konu"), QString());
        QCOMPARE(json::text(rows[1], "kime"), to161.left(160));
        QCOMPARE(json::text(rows[1], "ozet"), snippet240);
        QCOMPARE(json::text(rows[2], "kime"), to161.left(160) + QStringLiteral("…"));
        QCOMPARE(json::text(rows[2], "ozet"), QString(240, u'x') + QStringLiteral("…"));
    }

    void searchLimitIsClamped_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("rows");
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
        addInboxMails(30); // 55 mails in all
        QCOMPARE(db().agentSearch({}, limit).size(), rows);
    }
};

QTEST_GUILESS_MAIN(TestAgentQueries)
#include "test_agent_queries.moc"
