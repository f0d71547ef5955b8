// The service backend's pure helpers: UID-set texts, address lists and message rows.
#include "api/api_backend.h"
#include "core/json.h"
#include "model/account.h"
#include "store/app_db.h"

#include <QDateTime>
#include <QTest>

namespace {

using Ranges = QList<std::pair<qint64, qint64>>;

// Returns the first entry whose key matches. A missing name gives an invalid QVariant, which reads
// as 0 or an empty string, so a check for 0 or "" alone can't tell an empty column from an absent
// one.
QVariant column(const ColumnValues &row, const QString &name)
{
    for (const auto &[key, value] : row) {
        if (key == name)
            return value;
    }
    return QVariant();
}

// The id is set by hand because the account never goes through a database here; 7 is the value the
// account_id check looks for.
Account account()
{
    Account a = Account::api(0, QStringLiteral("Ayşe"), QStringLiteral("ayse@tolvi.test"));
    a.id = 7;
    return a;
}

} // namespace

// Each slot calls a helper directly and compares the result, with no database or service behind
// it. Slots ending in _data feed the slot of the same name, which Qt Test runs once per row.
class TestApiBackendRows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parseUidSet_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Ranges>("ranges");
        QTest::newRow("singles and range") << "1:3,7" << Ranges{{1, 3}, {7, 7}};
        QTest::newRow("high below low") << "9:5" << Ranges{};
        QTest::newRow("junk") << "junk" << Ranges{};
        // A piece with one unreadable end is dropped whole: neither the 3 of "a:3" nor the 4 of
        // "4:b" survives, and the blank piece between the commas is skipped too.
        QTest::newRow("junk pieces skipped") << "a:3,4:b,,5" << Ranges{{5, 5}};
        QTest::newRow("empty") << "" << Ranges{};
        // 4294967295 is 2^32 - 1, which a signed 32-bit integer can't hold, hence the 64-bit
        // ranges.
        QTest::newRow("whole 32-bit space") << "1:4294967295" << Ranges{{1, 4294967295LL}};
        // A range that straddles the lower limit is clipped, so -5:2 becomes 0:2, while pieces
        // wholly outside the range disappear.
        QTest::newRow("beyond the UID range") << "-5:2,-9:-7,9223372036854775807" << Ranges{{0, 2}};
        // Pieces may come in any order; 1-3, 4 and 5-6 touch without overlapping and still become
        // the single range 1-6.
        QTest::newRow("adjacent merge") << "4,1:3,5:6" << Ranges{{1, 6}};
    }

    void parseUidSet()
    {
        QFETCH(QString, text);
        QFETCH(Ranges, ranges);
        // The leading :: is needed, since inside the class the plain name finds this test slot
        // instead of the free function.
        const UidSet set = ::parseUidSet(text);
        QCOMPARE(set.ranges(), ranges);
    }

    void addrsJoinsNamesAndAddresses()
    {
        // A missing name and an empty one both give the bare address, and the 5, which isn't an
        // object, is skipped without an error.
        const Json list = Json::parse(R"([{"name":"Ali Veli","email":"ali@x.com"},{"email":"b@x.com"},
                                          {"name":"","email":"c@x.com"},5])");
        QCOMPARE(ApiBackend::addrs(list), QStringLiteral("Ali Veli <ali@x.com>, b@x.com, c@x.com"));
        QCOMPARE(ApiBackend::addrs(Json()), QString());
        QCOMPARE(ApiBackend::addrs(Json::object()), QString());
    }

    void rowHoldsTheTwentyFourColumns()
    {
        // The input mixes in values that need handling: a mixed-case sender, a fractional size, a
        // number among the flags and no "cc" at all. The preview is filled too, to show that it
        // loses to a non-empty text.
        const Json message = Json::parse(R"({
            "uid": 42, "message_id": "<m@x>", "in_reply_to": "<p@x>",
            "from": {"name": "Ali", "email": "Ali@Ornek.COM"},
            "to": [{"name": "Ayşe", "email": "ayse@tolvi.test"}, {"email": "b@x.com"}],
            "reply_to": [{"email": "yanit@x.com"}], "references": "<a@x> <p@x>",
            "subject": "Teklif", "date": "2024-03-01T10:00:00+03:00", "text": "Merhaba,\nteklif ekte.",
            "preview": "kullanılmaz", "size": 1234.9, "has_attachments": true,
            "flags": ["\\Seen", "\\Answered", 5], "is_bulk": false})");
        const ColumnValues row = AppDb::mailColumns(ApiBackend::row(account(), 3, message, 1));

        QStringList names;
        for (const auto &entry : row)
            names << entry.first;
        // Compares names and order together. This also gives the checks below their meaning, since
        // column() would answer 0 or "" for a column that isn't there.
        QCOMPARE(names, QStringList({"account_id", "folder_id", "uid", "message_id", "in_reply_to", "from_name",
                                     "from_email", "to_list", "cc_list", "reply_to", "refs", "subject", "thread_key", "date",
                                     "snippet", "body_text", "body_html", "has_body", "size", "has_attachments",
                                     "is_seen", "is_flagged", "is_answered", "is_bulk"}));
        QCOMPARE(column(row, "account_id").toLongLong(), 7);
        QCOMPARE(column(row, "uid").toLongLong(), 42);
        QCOMPARE(column(row, "from_email").toString(), QStringLiteral("ali@ornek.com"));
        QCOMPARE(column(row, "to_list").toString(), QStringLiteral("Ayşe <ayse@tolvi.test>, b@x.com"));
        QCOMPARE(column(row, "cc_list").toString(), QString());
        QCOMPARE(column(row, "reply_to").toString(), QStringLiteral("yanit@x.com"));
        // 10:00 at +03:00 is 07:00 UTC; the fallback time of 1 passed to row() must not show up
        // here.
        QCOMPARE(column(row, "date").toLongLong(),
                 QDateTime::fromString(QStringLiteral("2024-03-01T07:00:00Z"), Qt::ISODate).toMSecsSinceEpoch());
        QCOMPARE(column(row, "body_text").toString(), QStringLiteral("Merhaba,\nteklif ekte."));
        // The snippet is one line: the line break in the text becomes a space.
        QCOMPARE(column(row, "snippet").toString(), QStringLiteral("Merhaba, teklif ekte."));
        // The fraction is cut off, not rounded: 1234.9 would round to 1235.
        QCOMPARE(column(row, "size").toLongLong(), 1234);
        // has_body stays 0 although body_text is filled, so the sync text doesn't count as the
        // full body.
        QCOMPARE(column(row, "has_body").toInt(), 0);
        QCOMPARE(column(row, "has_attachments").toInt(), 1);
        QCOMPARE(column(row, "is_seen").toInt(), 1);
        QCOMPARE(column(row, "is_flagged").toInt(), 0);
        QCOMPARE(column(row, "is_answered").toInt(), 1);
        QCOMPARE(column(row, "is_bulk").toInt(), 0);
    }

    void rowFallbacks_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("dateIsNow");
        QTest::newRow("preview when text is empty") << QByteArray(R"({"uid":1,"text":"","preview":"Kısa önizleme"})")
                                                    << "Kısa önizleme" << true;
        QTest::newRow("unparsable date") << QByteArray(R"({"uid":1,"date":"dün öğlen","text":"a"})") << "a" << true;
        QTest::newRow("no zone is local time") << QByteArray(R"({"uid":1,"date":"2024-01-02T03:04:05"})") << "" << false;
        // A sender that isn't an object and flags given as a bare string are ignored rather than
        // rejected, so is_seen stays 0 despite the "\Seen".
        QTest::newRow("bare minimum") << QByteArray(R"({"uid":1,"from":"not an object","flags":"\\Seen"})") << ""
                                      << true;
    }

    void rowFallbacks()
    {
        QFETCH(QByteArray, message);
        QFETCH(QString, body);
        QFETCH(bool, dateIsNow);
        // A fixed clock value lets the date fallback be compared exactly.
        const qint64 now = 1'700'000'000'000;
        const ColumnValues row = AppDb::mailColumns(ApiBackend::row(account(), 3, Json::parse(message.toStdString()), now));
        QCOMPARE(column(row, "body_text").toString(), body);
        QCOMPARE(column(row, "snippet").toString(), body);
        if (dateIsNow)
            QCOMPARE(column(row, "date").toLongLong(), now);
        else
            QCOMPARE(column(row, "date").toLongLong(),
                     QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::LocalTime).toMSecsSinceEpoch());
        // Holds for each data row, as none of them carries a usable sender or flag list.
        QCOMPARE(column(row, "from_email").toString(), QString());
        QCOMPARE(column(row, "is_seen").toInt(), 0);
    }

    void rowNeedsANumericUid()
    {
        // The UID is the one field without a fallback: missing, null or the text "12" all throw,
        // and so does a message that isn't an object.
        for (const char *text : {R"({"subject":"x"})", R"({"uid":"12"})", R"({"uid":null})", R"([1])"})
            QVERIFY_THROWS_EXCEPTION(ApiFormatException, ApiBackend::row(account(), 3, Json::parse(text), 0));
    }
};

QTEST_GUILESS_MAIN(TestApiBackendRows)
#include "test_api_backend_rows.moc"
