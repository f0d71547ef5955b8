// What the assistant's tools show the model of the store's queries: the keys and their order, the
// values, local dates and the clipped texts. Local times are Istanbul time (UTC+3 all year).
#include "ai/assistant_json.h"
#include "core/json.h"
#include "store/app_db.h"
#include "support/seeded_mailbox.h"
#include "support/temp_data_dir.h"

#include <QTest>
#include <ctime>

namespace {

// Keys come out in the object's own iteration order, so comparing this list checks order as well
// as names. The expected lists are not alphabetical, which means Json has to keep the order in
// which keys were added.
QStringList keysOf(const Json &object)
{
    QStringList out;
    for (const auto &item : object.items())
        out << QString::fromStdString(item.key());
    return out;
}

} // namespace

class TestAssistantQueries : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDataDir> dir_;
    // Declared after dir_, so it is destroyed first even if cleanup() has not run. Both pointers
    // are filled by init() and are valid only while a test runs.
    std::unique_ptr<SeededMailbox> box_;

    AppDb &db() { return box_->db(); }

private Q_SLOTS:
    void initTestCase()
    {
        // Must happen before a test converts a date: tzset() makes the C library read TZ again,
        // and the expected local times hold only for this zone.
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
        // Reverse order of init(): the mailbox goes while its directory still exists.
        box_.reset();
        dir_.reset();
    }

    void statsObject()
    {
        // With no argument the statistics start thirty days before the mailbox's kNow: 2025-03-03
        // 12:00 local time less 30 days is 2025-02-01 12:00.
        const Json stats = agentStatsJson(db().agentStats());
        QCOMPARE(keysOf(stats), (QStringList{"baslangic", "toplam", "okunmamis", "onemli", "yanit_bekleyen", "kategoriler",
                                             "en_cok_yazanlar"}));
        // 2025-02-01 09:00 UTC is noon in Istanbul.
        QCOMPARE(stats.at("baslangic").get<std::string>(), "2025-02-01T12:00:00.000");
        // Comparing the dumped text checks names, order and counts in one step; the six counts add
        // up to nine mails.
        QCOMPARE(json::dump(stats.at("kategoriler")),
                 QStringLiteral(R"({"customer":2,"internal":2,"newsletter":1,"notification":1,"supplier":1,"unknown":2})"));
        const Json &top = stats.at("en_cok_yazanlar");
        QCOMPARE(top.size(), 7u);
        for (const Json &s : top)
            QCOMPARE(keysOf(s), (QStringList{"adres", "ad", "adet"}));
        QCOMPARE(json::dump(top[0]), QStringLiteral(R"({"adres":"cagri@musteri.com.tr","ad":"Çağrı Öğüt","adet":2})"));
    }

    void emptyStatsObject()
    {
        // The start lies one hour after kNow, so no mail falls in the period. The keys must all
        // remain, with zeros, {} and [] instead of null or missing values.
        const Json empty = agentStatsJson(db().agentStats(SeededMailbox::kNow + SeededMailbox::kHour));
        QCOMPARE(json::dump(empty), QStringLiteral(R"({"baslangic":"2025-03-03T13:00:00.000","toplam":0,"okunmamis":0,)"
                                                   R"("onemli":0,"yanit_bekleyen":0,"kategoriler":{},"en_cok_yazanlar":[]})"));
    }

    void searchRowFormat()
    {
        const Json rows = agentSearchJson(db().agentSearch({.query = QStringLiteral("şartname")}, 5));
        QCOMPARE(rows.size(), 1u);
        const Json expected = Json::parse(R"({"id":0,"hesap":"mehmet@tolvi.com.tr","klasor":"inbox",
            "kimden":"ÖZGÜR ÇELİK <Ozgur@Celik-Insaat.com.tr>","kime":"Mehmet Kaya <mehmet@tolvi.com.tr>",
            "konu":"İNŞAAT İHALESİ DUYURUSU","tarih":"2025-03-03T07:00:00.000",
            "ozet":"İHALE ŞARTNAMESİ EKTEDİR. SON BAŞVURU TARİHİ 10 MART.","kategori":"supplier",
            "onemli":false,"yanit_bekliyor":false,"okundu":false,"ek_var":false})");
        Json row = rows[0];
        QCOMPARE(row.at("id").get<qint64>(), box_->mail(QStringLiteral("celik")));
        // The store assigns the id, so it is checked alone and then set to the 0 of the expected
        // row. Assigning to an existing key keeps its position, so the order comparison still
        // means something.
        row["id"] = 0;
        QCOMPARE(json::dump(row), json::dump(expected)); // key order included

        // The row is copied into a value because the array it comes from is a temporary that ends
        // with this statement. It covers the three flags as true, which the first row has as
        // false.
        const Json teklif = agentSearchJson(db().agentSearch({.query = QStringLiteral("Teklif_Şubat_2025.pdf"),
                                                              .folderRole = QStringLiteral("inbox"), .importantOnly = true},
                                                             1))[0];
        for (const char *key : {"ek_var", "onemli", "yanit_bekliyor"})
            QCOMPARE(json::dump(teklif.at(key)), QStringLiteral("true"));
    }

    void searchRowTexts_data()
    {
        QTest::addColumn<QString>("fromName");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("snippet");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("kimden");
        QTest::addColumn<QString>("kime");
        QTest::addColumn<QString>("ozet");
        // This letter takes two bytes in UTF-8, so 160 of them are 320 bytes: the limit has to
        // count characters for the row at the limit to pass uncut.
        const QString to161 = QString(161, u'ş');
        const QString to160 = to161.left(160);
        // The name and the bracketed address are joined by a space that stays when the name is
        // empty, hence the leading blank in kimden.
        QTest::newRow("no name, the AI's summary") << "" << "" << "kısa" << "Yapay zekâ özeti"
                                                   << " <adsiz@ornek.com>" << "" << "Yapay zekâ özeti";
        QTest::newRow("at the limits") << "Adsız" << to160 << QString(240, u'ö') << ""
                                       << "Adsız <adsiz@ornek.com>" << to160 << QString(240, u'ö');
        // One character over each limit: 161 becomes 160 plus the ellipsis, 241 becomes 240 plus
        // the ellipsis. The mark is added on top of the limit, not counted within it.
        QTest::newRow("over the limits") << "" << to161 << QString(241, u'x') << ""
                                         << " <adsiz@ornek.com>" << to160 + QStringLiteral("…")
                                         << QString(240, u'x') + QStringLiteral("…");
        // A summary is shown whole, however long.
        QTest::newRow("long summary") << "" << "" << "kısa" << QString(300, u'z') << " <adsiz@ornek.com>" << ""
                                      << QString(300, u'z');
    }
    void searchRowTexts()
    {
        QFETCH(QString, fromName);
        QFETCH(QString, to);
        QFETCH(QString, snippet);
        QFETCH(QString, summary);
        // The hit is built by hand, without the store, so the exact text lengths are under
        // control. Fields not named here keep their defaults, which is why konu is expected to be
        // empty.
        const AgentSearchHit hit{.fromName = fromName, .fromEmail = QStringLiteral("adsiz@ornek.com"), .to = to,
                                 .snippet = snippet, .summary = summary};
        const Json row = agentSearchJson({hit})[0];
        QTEST(json::text(row, "kimden"), "kimden");
        QTEST(json::text(row, "kime"), "kime");
        QTEST(json::text(row, "ozet"), "ozet");
        QCOMPARE(json::text(row, "konu"), QString());
    }
};

QTEST_GUILESS_MAIN(TestAssistantQueries)
#include "test_assistant_queries.moc"
