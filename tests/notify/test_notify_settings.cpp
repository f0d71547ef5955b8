// The notification settings: reading the stored JSON (never half applied), writing it back,
// quiet hours, and the alert item's JSON that crosses to the alert window.
#include "core/failure.h"
#include "core/json.h"
#include "notify/notify_item.h"
#include "notify/notify_settings.h"

#include <QDateTime>
#include <QTest>

// Puts NotifySettings and NotifyItem through their JSON forms and checks the quiet hours rule,
// with no window and no sound. Table rows pair an input with the settings expected from it; with()
// makes those from the defaults, and the metatype declared here lets such a value travel through a
// test data column. A text goes into NotifySettings::parse() and its result is compared with the
// row, while the writing tests go the other way and read back what they wrote. The last test does
// the same for one alert item, including the values that make its reading throw.
Q_DECLARE_METATYPE(NotifySettings)

namespace {

// Fields the caller does not name stay unset in the change and keep their defaults, so a row
// states just what its text should alter.
NotifySettings with(const NotifySettingsChange &change)
{
    return NotifySettings{}.copyWith(change);
}

} // namespace

class TestNotifySettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<NotifySettings>("expected");
        const NotifySettings defaults;
        // A null QString is what parse() below turns into std::nullopt. The blank row is not null,
        // so it takes the path of a text that was stored but holds nothing.
        QTest::newRow("missing text") << QString() << defaults;
        QTest::newRow("blank") << "  \n" << defaults;
        QTest::newRow("not json") << "{enabled" << defaults;
        QTest::newRow("not an object") << "[1,2]" << defaults;
        QTest::newRow("enabled false") << R"({"enabled":false})" << with({.enabled = false});
        // A flag that starts as true is turned off by a JSON false alone: the text "0" and null
        // both leave it on.
        QTest::newRow("enabled null or text 0 stays on") << R"({"enabled":"0","showWhenFocused":null})" << defaults;
        // The reverse for a flag that starts as false: 1 is not true, so quiet hours stay off.
        QTest::newRow("quiet hours only for true") << R"({"quietHours":1})" << defaults;
        QTest::newRow("quiet hours true") << R"({"quietHours":true})" << with({.quietHours = true});
        QTest::newRow("style by exact name") << R"({"style":"inApp","sound":"gong"})"
                                             << with({.style = NotifyStyle::inApp, .sound = NotifySound::gong});
        // Names match by exact case, and an unknown name or a number in place of a name falls back
        // for that field without failing the whole reading.
        QTest::newRow("style of another case") << R"({"style":"Desktop","sound":"zil","filter":3})" << defaults;
        // Seconds are held between 0 and 120, so 500 becomes 120 and -3 in the next row becomes 0.
        QTest::newRow("seconds clamped high") << R"({"seconds":500})" << with({.seconds = 120});
        QTest::newRow("seconds clamped low") << R"({"seconds":-3})" << with({.seconds = 0});
        // The fraction is dropped, not rounded. Rounding would give 8, which is also the default
        // and would look like a fallback.
        QTest::newRow("seconds cut") << R"({"seconds":7.9})" << with({.seconds = 7});
        // Null counts as missing, not as the wrong kind, so the filter beside it is still taken.
        QTest::newRow("seconds null") << R"({"seconds":null,"filter":"customers"})"
                                      << with({.filter = NotifyFilter::customers});
        // A value of the wrong kind makes every field fall back, not just its own.
        QTest::newRow("seconds a numeric text") << R"({"seconds":"8","enabled":false,"style":"soundOnly"})" << defaults;
        // A boolean is not a number here: quietHours is lost along with seconds.
        QTest::newRow("seconds a boolean") << R"({"seconds":true,"quietHours":true})" << defaults;
        QTest::newRow("quiet start one digit hour") << R"({"quietStart":"7:05"})" << with({.quietStart = QTime(7, 5)});
        // The hour may have one digit but the minute needs two, and 24:00 is past the last valid
        // hour. Both fields keep their defaults, 22:00 and 08:00.
        QTest::newRow("quiet times out of range") << R"({"quietStart":"24:00","quietEnd":"7:5"})" << defaults;
        // Entries that are not numbers are skipped one by one, and 1.0 counts as the id 1.
        QTest::newRow("muted ids") << R"({"mutedAccounts":[3,"x",1.0,null]})"
                                   << with({.mutedAccounts = std::set<qint64>{1, 3}});
        // A number where the list belongs is the wrong kind, so enabled falls back to true as
        // well.
        QTest::newRow("muted not a list") << R"({"mutedAccounts":3,"enabled":false})" << defaults;
        QTest::newRow("custom path") << R"({"sound":"custom","customSoundPath":"/x/a.wav","content":"hidden"})"
                                     << with({.sound = NotifySound::custom, .customSoundPath = QStringLiteral("/x/a.wav"),
                                              .content = NotifyContent::hidden});
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(NotifySettings, expected);
        const NotifySettings parsed = NotifySettings::parse(text.isNull() ? std::nullopt : std::optional<QString>(text));
        // The JSON texts are compared first because a mismatch prints both of them; the equality
        // below can only report false.
        QCOMPARE(parsed.toJson(), expected.toJson());
        QVERIFY(parsed == expected);
    }

    void writesEveryKeyInOrder()
    {
        // The whole text is compared, which fixes the key order and the compact form as well as
        // the default values.
        QCOMPARE(NotifySettings{}.toJson(),
                 QStringLiteral(R"({"enabled":true,"style":"desktop","sound":"tolvi","customSoundPath":"","filter":"all",)"
                                R"("content":"full","position":"bottomRight","seconds":8,"showWhenFocused":true,)"
                                R"("quietHours":false,"quietStart":"22:00","quietEnd":"08:00","mutedAccounts":[]})"));
        const NotifySettings read = NotifySettings::parse(QStringLiteral(R"({"quietEnd":"7:05","mutedAccounts":[3,1]})"));
        const QString written = read.toJson();
        // Reading is looser than writing: the hour 7 comes back padded, and the ids given as 3, 1
        // come back sorted.
        QVERIFY(written.contains(QLatin1String(R"("quietEnd":"07:05")")));
        QVERIFY(written.contains(QLatin1String(R"("mutedAccounts":[1,3])")));
        // Every value survives its own JSON.
        const NotifySettings all = with({false, NotifyStyle::soundOnly, NotifySound::custom, QStringLiteral("ç/ş.wav"),
                                         NotifyFilter::important, NotifyContent::subject, NotifyPosition::topRight, 0,
                                         false, true, QTime(9, 0), QTime(17, 30), std::set<qint64>{7}});
        // Each field above differs from its default, so one that is not written or not read back
        // shows up here. The values are given by position and follow the field order of
        // NotifySettingsChange.
        QVERIFY(NotifySettings::parse(all.toJson()) == all);
        // copyWith keeps what it is not given.
        const NotifySettings changed = all.copyWith({.seconds = 30});
        QCOMPARE(changed.seconds, 30);
        QCOMPARE(changed.customSoundPath, all.customSoundPath);
        QCOMPARE(changed.mutedAccounts, all.mutedAccounts);
    }

    void quietHours_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("at");
        QTest::addColumn<bool>("quiet");
        // The start belongs to the quiet time and the end does not. When the start is later than
        // the end the range runs over midnight: from 22:00 to 08:00, 23:30 and 07:59 are quiet,
        // 08:00 and 21:59 are not.
        QTest::newRow("wrapping, late evening") << "22:00" << "08:00" << "23:30" << true;
        QTest::newRow("wrapping, before the end") << "22:00" << "08:00" << "07:59" << true;
        QTest::newRow("wrapping, at the end") << "22:00" << "08:00" << "08:00" << false;
        QTest::newRow("wrapping, before the start") << "22:00" << "08:00" << "21:59" << false;
        QTest::newRow("wrapping, at the start") << "22:00" << "08:00" << "22:00" << true;
        QTest::newRow("day, at the start") << "09:00" << "17:00" << "09:00" << true;
        QTest::newRow("day, last minute") << "09:00" << "17:00" << "16:59" << true;
        QTest::newRow("day, at the end") << "09:00" << "17:00" << "17:00" << false;
        QTest::newRow("day, early") << "09:00" << "17:00" << "08:59" << false;
        // Equal ends make an empty range, not a whole day.
        QTest::newRow("equal ends") << "10:00" << "10:00" << "10:00" << false;
    }
    void quietHours()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, at);
        QFETCH(bool, quiet);
        const NotifySettings s = with({.quietHours = true, .quietStart = QTime::fromString(start, QStringLiteral("HH:mm")),
                                       .quietEnd = QTime::fromString(end, QStringLiteral("HH:mm"))});
        QCOMPARE(s.isQuiet(QTime::fromString(at, QStringLiteral("HH:mm"))), quiet);
        // Off, nothing is quiet.
        QVERIFY(!s.copyWith({.quietHours = false}).isQuiet(QTime::fromString(at, QStringLiteral("HH:mm"))));
    }

    void itemJson()
    {
        NotifyItem item;
        item.mailId = 42;
        item.accountId = 3;
        item.account = QStringLiteral("ayse@example.com");
        item.title = QStringLiteral("Mehmet <b>Kaya</b>");
        item.subject = QStringLiteral("Rapor");
        item.preview = QStringLiteral("Ekte");
        item.date = QDateTime(QDate(2025, 3, 3), QTime(9, 5)).toMSecsSinceEpoch();
        item.important = true;
        item.color = 0xff16a34a;
        const Json json = item.toJson();
        QStringList keys;
        for (auto it = json.begin(); it != json.end(); ++it)
            keys << QString::fromStdString(it.key());
        // This order is not alphabetical, so it holds only while Json keeps keys in the order they
        // were written.
        QCOMPARE(keys, (QStringList{"mailId", "accountId", "account", "title", "subject", "preview", "date", "important",
                                    "color", "test"}));
        QVERIFY(NotifyItem::fromJson(json) == item);

        // Lenient texts and flags, defaults for what is missing.
        const NotifyItem read = NotifyItem::fromJson(*json::parse(QStringLiteral(
            R"({"mailId":7.9,"title":12,"important":"true","test":1,"date":"dün"})")));
        // The fraction is cut as for the settings, and a number given as the title becomes its
        // text.
        QCOMPARE(read.mailId, 7);
        QCOMPARE(read.title, QStringLiteral("12"));
        QCOMPARE(read.color, NotifyItem::kDefaultColor);
        // Flags take only a JSON true: neither the text "true" nor the number 1 sets one.
        QVERIFY(!read.important);
        QVERIFY(!read.test);
        // A date that is not a number is replaced by the current time. The minute of slack allows
        // for a slow machine.
        QVERIFY(qAbs(read.date - QDateTime::currentMSecsSinceEpoch()) < 60000);
        // A number of another kind fails the reading.
        for (const char *bad : {R"({"mailId":"7"})", R"({"color":true})", R"({"accountId":[1]})", "[]"})
            QVERIFY_THROWS_EXCEPTION(Failure, NotifyItem::fromJson(*json::parse(QByteArray(bad))));
    }
};

QTEST_GUILESS_MAIN(TestNotifySettings)
#include "test_notify_settings.moc"
