// Pulling JSON out of a model's answer, and the AI settings with their fallbacks.
#include "ai/ai_config.h"
#include "ai/extract_json.h"
#include "core/json.h"
#include "model/account.h"
#include "store/app_db.h"
#include "support/temp_data_dir.h"

#include <QTest>

// Checks two things: which piece of a model's free text is taken as JSON, and how the AI settings
// are read from and written to the settings store. The extraction rows compare compact dumps as
// text. The settings tests each open a database in a temporary directory, write raw keys, and look
// at what loading gives back. The last test is one sequence on one database, so its later checks
// depend on the keys and the account left by the earlier steps.
class TestAiConfigJson : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void extracts_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("expected"); // compact JSON, or "none"

        QTest::newRow("bare list") << "[1, 2]" << "[1,2]";
        QTest::newRow("scalar") << " 42 " << "42";
        QTest::newRow("sentence then fenced list")
            << "İşte sonuç:\n```json\n[{\"id\": 1}]\n```\nBaşka bir şey?" << R"([{"id":1}])";
        QTest::newRow("fence without language") << "```\n{\"a\": true}\n```" << R"({"a":true})";
        // The first fence wins, so the result is [1] and the second block is ignored.
        QTest::newRow("first of two fences") << "```[1]``` ve ```[2]```" << "[1]";
        QTest::newRow("object between words") << R"(Tamam {"action": "tool", "tool": "x"} bitti)"
                                              << R"({"action":"tool","tool":"x"})";
        // The object sits inside the list; trying the braces first would lose the list and give
        // {"id":3}.
        QTest::newRow("list wins over object") << R"(a [{"id":3}] b)" << R"([{"id":3}])";
        // [bu] has brackets but does not parse, so the search goes on to the braces instead of
        // giving up.
        QTest::newRow("object when the list span is no JSON")
            << R"(bak [bu] {"x": 1} değil)" << R"({"x":1})";
        QTest::newRow("keys keep their order") << R"({"z":1,"a":2})" << R"({"z":1,"a":2})";
        QTest::newRow("no brackets") << "Hiç JSON yok." << "none";
        // Both brackets are present, but the opening one comes after the closing one, so there is
        // no span to parse.
        QTest::newRow("closing before opening") << "] ters [" << "none";
        QTest::newRow("unclosed fence falls back to brackets") << "```json [5]" << "[5]";
        QTest::newRow("empty") << "" << "none";
    }
    void extracts()
    {
        QFETCH(QString, answer);
        QFETCH(QString, expected);
        const std::optional<Json> value = extractJson(answer);
        // A JSON string would be dumped with its quotes, so the bare word none cannot be mistaken
        // for an extracted value.
        QCOMPARE(value ? json::dump(*value) : QStringLiteral("none"), expected);
    }

    void modeNames_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("mode");
        QTest::newRow("off") << "off" << int(AiMode::off);
        QTest::newRow("tolvi") << "tolvi" << int(AiMode::tolvi);
        QTest::newRow("direct") << "direct" << int(AiMode::direct);
        QTest::newRow("older panel") << "panel" << int(AiMode::tolvi);
        // Names match by exact case: the capital T makes this an unknown name, which reads as off.
        QTest::newRow("unknown") << "Tolvi" << int(AiMode::off);
        QTest::newRow("empty") << "" << int(AiMode::off);
    }
    void modeNames()
    {
        QFETCH(QString, stored);
        QFETCH(int, mode);
        // Declared before the database, so it is destroyed after it.
        TempDataDir dir;
        auto db = AppDb::openAt(dir.file(QStringLiteral("tolvi_mail.db")));
        db->setSetting(QStringLiteral("ai.mode"), stored);
        QCOMPARE(int(AiConfig::load(*db).mode), mode);
    }

    void defaultsAndStorage()
    {
        TempDataDir dir;
        auto db = AppDb::openAt(dir.file(QStringLiteral("tolvi_mail.db")));
        QCOMPARE(AiConfig::load(*db).mode, AiMode::off);

        // Any account of our service, even a disabled one, makes the service the default.
        Account account = Account::api(0, QStringLiteral("Ayşe"), QStringLiteral("ayse@tolvi.test"));
        account.enabled = false;
        db->insertAccount(account);
        // ai.mode is still unset here; the mode follows from the account alone.
        QCOMPARE(AiConfig::load(*db).mode, AiMode::tolvi);

        db->setSetting(QStringLiteral("ai.panel_account"), QStringLiteral("7"));
        QCOMPARE(AiConfig::load(*db).accountId, std::optional<qint64>(7));
        // A value that is present but not a number gives no account. It does not fall back to the
        // 7 under the older key.
        db->setSetting(QStringLiteral("ai.account"), QStringLiteral("yedi"));
        QCOMPARE(AiConfig::load(*db).accountId, std::nullopt);

        AiConfig config;
        config.mode = AiMode::direct;
        config.accountId = 3;
        // Saving trims the outer spaces and drops both trailing slashes, as the stored value below
        // shows.
        config.directUrl = QStringLiteral("  https://llm.example.com/v1//  ");
        config.model = QStringLiteral(" gpt-x ");
        config.save(*db);
        QCOMPARE(db->setting(QStringLiteral("ai.mode")), QStringLiteral("direct"));
        QCOMPARE(db->setting(QStringLiteral("ai.account")), QStringLiteral("3"));
        QCOMPARE(db->setting(QStringLiteral("ai.direct_url")), QStringLiteral("https://llm.example.com/v1"));
        QCOMPARE(db->setting(QStringLiteral("ai.model")), QStringLiteral("gpt-x"));
        QCOMPARE(db->setting(QStringLiteral("ai.panel_account")), QStringLiteral("7"));

        config.accountId.reset();
        config.save(*db);
        // Without an account the key is removed, not stored as empty text. That matters because a
        // present but unreadable value would hide the older key, as "yedi" did above.
        QCOMPARE(db->setting(QStringLiteral("ai.account")), std::nullopt);
        // The older key is neither written nor deleted, so it is read again.
        QCOMPARE(AiConfig::load(*db).accountId, std::optional<qint64>(7));
    }
};

QTEST_GUILESS_MAIN(TestAiConfigJson)
#include "test_ai_config_json.moc"
