// Shared helpers: JSON number conversion, failure texts, detached tasks and alive guards.
#include "core/async.h"
#include "core/failure.h"
#include "core/json.h"
#include "support/wait.h"

#include <QTest>
#include <qcoro/qcorotimer.h>
#include <QTimer>
#include <limits>
#include <stdexcept>

namespace {

QStringList captured;

void captureMessages(QtMsgType, const QMessageLogContext &, const QString &text)
{
    captured << text;
}

QCoro::Task<int> failAfterTick(QString text)
{
    QTimer timer;
    timer.start(1);
    co_await timer;
    throw Failure(text);
}

} // namespace

class TestInfrastructure : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void jsonNumbersBecomeInt64_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("isNumber");
        QTest::addColumn<qint64>("value");
        constexpr qint64 max = std::numeric_limits<qint64>::max();
        constexpr qint64 min = std::numeric_limits<qint64>::min();
        QTest::newRow("integer") << "42" << true << qint64(42);
        QTest::newRow("negative") << "-7" << true << qint64(-7);
        QTest::newRow("fraction truncated") << "2.9" << true << qint64(2);
        QTest::newRow("negative fraction") << "-2.9" << true << qint64(-2);
        QTest::newRow("above int64 as unsigned") << "18446744073709551615" << true << max;
        QTest::newRow("huge double") << "1e300" << true << max;
        QTest::newRow("huge negative double") << "-1e300" << true << min;
        QTest::newRow("just below 2^63") << "9223372036854775807" << true << max;
        QTest::newRow("string") << "\"5\"" << false << qint64(0);
        QTest::newRow("bool") << "true" << false << qint64(0);
        QTest::newRow("null") << "null" << false << qint64(0);
    }

    void jsonNumbersBecomeInt64()
    {
        QFETCH(QString, json);
        QFETCH(bool, isNumber);
        QFETCH(qint64, value);
        const auto parsed = json::parse(json);
        QVERIFY(parsed);
        const auto n = json::toInt64(*parsed);
        QCOMPARE(n.has_value(), isNumber);
        if (isNumber)
            QCOMPARE(*n, value);
    }

    void jsonValuesBecomeText()
    {
        const Json obj = *json::parse(QStringLiteral(R"({"s":"Çağrı","i":12,"f":1.5,"b":true,"n":null,"a":[1,"x"]})"));
        QCOMPARE(json::text(obj, "s"), QStringLiteral("Çağrı"));
        QCOMPARE(json::text(obj, "i"), QStringLiteral("12"));
        QCOMPARE(json::text(obj, "f"), QStringLiteral("1.5"));
        QCOMPARE(json::text(obj, "b"), QStringLiteral("true"));
        QCOMPARE(json::text(obj, "n", QStringLiteral("yok")), QStringLiteral("yok"));
        QCOMPARE(json::text(obj, "missing", QStringLiteral("yok")), QStringLiteral("yok"));
        QCOMPARE(json::text(obj, "a"), QStringLiteral(R"([1,"x"])"));
        QVERIFY(!json::parse(QStringLiteral("{not json")));
        // Key order is kept as written.
        QCOMPARE(json::dump(*json::parse(QStringLiteral(R"({"z":1,"a":2})"))), QStringLiteral(R"({"z":1,"a":2})"));
    }

    // Reading and writing a value recurse once per level: a value nested past the limit (one
    // line of outside text can nest 100,000 deep) is refused, never read into a stack overflow.
    void deepJsonIsRefused()
    {
        auto nested = [](int depth) {
            return QByteArray("{\"subject\":") + QByteArray("{\"a\":").repeated(depth - 1) + "1"
                + QByteArray(depth - 1, '}') + ",\"id\":7}";
        };
        QVERIFY(json::parse(nested(json::kMaxDepth)));
        QVERIFY(!json::parse(nested(json::kMaxDepth + 1)));
        QVERIFY(!json::parse(nested(100'000)));
        QVERIFY(!json::parse(QByteArray(100'000, '[') + QByteArray(100'000, ']')));

        // A value built deeper than the limit reads as the wrong type.
        Json deep = 1;
        for (int i = 0; i < 100'000; ++i) {
            Json level = Json::object();
            level["a"] = std::move(deep);
            deep = std::move(level);
        }
        Json line = Json::object();
        line["subject"] = std::move(deep);
        QCOMPARE(json::text(line, "subject", QStringLiteral("yok")), QStringLiteral("yok"));
        QCOMPARE(json::toText(line.front(), QStringLiteral("yok")), QStringLiteral("yok"));
        const Json shallow = *json::parse(nested(json::kMaxDepth - 1));
        QVERIFY(json::text(shallow, "subject").startsWith(QStringLiteral(R"({"a":{"a":)")));
    }

    void failureTextPrefersOurMessage()
    {
        QCOMPARE(failureText(Failure(QStringLiteral("Sunucuya bağlanılamadı"))), QStringLiteral("Sunucuya bağlanılamadı"));
        QCOMPARE(failureText(std::runtime_error("disk I/O error")), QStringLiteral("disk I/O error"));
    }

    void fireAndForgetPrintsRedactedFailure()
    {
        captured.clear();
        const auto previous = qInstallMessageHandler(captureMessages);
        fireAndForget(failAfterTick(QStringLiteral("giriş reddedildi password=hunter2")), QStringLiteral("Eşitleme"));
        QTRY_COMPARE(captured.size(), 1);
        qInstallMessageHandler(previous);
        QVERIFY2(captured[0].startsWith(QStringLiteral("Eşitleme: giriş reddedildi")), qPrintable(captured[0]));
        QVERIFY2(!captured[0].contains(QStringLiteral("hunter2")), qPrintable(captured[0]));
    }

    void aliveGuardExpiresWithItsOwner()
    {
        auto *token = new AliveToken;
        const AliveToken::Guard guard = token->guard();
        QVERIFY(bool(guard));
        delete token;
        QVERIFY(!bool(guard));
    }
};

QTEST_GUILESS_MAIN(TestInfrastructure)
#include "test_infrastructure.moc"
