/*
 * Tests version parsing, comparison and display, and the cutting of strings to a number of UTF-16
 * units. Except for the display test, each slot is driven by a table: Qt Test calls the slot with
 * the "_data" suffix first, then runs its partner once per row, where QFETCH reads the columns by
 * name. Column names and types must therefore agree between the two slots of a pair.
 */
#include "core/text_clip.h"
#include "core/version.h"

#include <QTest>

using Numbers = QList<qint64>;

namespace {

// Copies the parsed numbers into a QList of qint64, so that QCOMPARE can check them against the
// expected list in one step.
Numbers numbers(const VersionNumbers &v)
{
    return Numbers(v.begin(), v.end());
}

} // namespace

// Version texts, and clipping texts to a length in UTF-16 code units.
class TestVersion : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parsesVersions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Numbers>("expected");
        QTest::newRow("short") << "1.2" << Numbers{1, 2, 0, 0};
        QTest::newRow("with build") << "1.2.3+4" << Numbers{1, 2, 3, 4};
        // The fourth dotted number already fills the build's place, so "+4" is dropped and 9
        // stays.
        QTest::newRow("four numbers lose the build") << "1.2.3.9+4" << Numbers{1, 2, 3, 9};
        QTest::newRow("five numbers") << "1.2.3.4.5" << Numbers{1, 2, 3, 4};
        QTest::newRow("empty") << "" << Numbers{0, 0, 0, 0};
        // Blanks around a part are ignored and a part that is no number counts as 0.
        QTest::newRow("blanks and junk") << " 1 . x .3 + 7 " << Numbers{1, 0, 3, 7};
        QTest::newRow("build not a number") << "1.2.3+beta" << Numbers{1, 2, 3, 0};
        QTest::newRow("second plus ignored") << "1.2.3+4+5" << Numbers{1, 2, 3, 4};
        // 20240101123 is larger than 4294967295, so the numbers must stay 64 bits wide all the
        // way.
        QTest::newRow("beyond 32 bits") << "20240101123.1" << Numbers{20240101123, 1, 0, 0};
    }

    void parsesVersions()
    {
        QFETCH(QString, text);
        QFETCH(Numbers, expected);
        QCOMPARE(numbers(parseVersion(text)), expected);
    }

    void comparesVersions_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("expected");
        QTest::newRow("= four dotted numbers") << "1.3.13+21" << "1.3.13.21" << 0;
        QTest::newRow("< next patch") << "1.3.13+21" << "1.3.14" << -1;
        QTest::newRow("> without build") << "1.3.13+21" << "1.3.13" << 1;
        // appVersion() is "0.0.0+0" in this build, so 0,0,0,0 is compared with 0,0,1,0.
        QTest::newRow("development < 0.0.1") << appVersion() << "0.0.1" << -1;
        QTest::newRow("major decides") << "2.0" << "1.99.99+99" << 1;
        QTest::newRow("numeric, not text") << "1.9" << "1.10" << -1;
        QTest::newRow("build decides") << "1.2.3+10" << "1.2.3+9" << 1;
    }

    void comparesVersions()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, expected);
        QCOMPARE(compareVersions(a, b), expected);
        // Swapping the arguments must flip the sign; for equal versions both calls give 0.
        QCOMPARE(compareVersions(b, a), -expected);
    }

    void displaysVersions()
    {
        QCOMPARE(displayVersion(QStringLiteral("1.3.13+21")), QStringLiteral("1.3.13.21"));
        QCOMPARE(displayVersion(QString()), QStringLiteral("0.0.0.0"));
        // The tests' build is a development build: no release version.
        QCOMPARE(appVersion(), QStringLiteral("0.0.0+0"));
        QCOMPARE(appVersionLabel(), QStringLiteral("0.0.0.0 (Beta)"));
    }

    void clipsToUtf16Units_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxUnits");
        QTest::addColumn<QString>("expected");
        const QString face = QStringLiteral(u"😀"); // one surrogate pair
        QTest::newRow("shorter") << "abc" << 5 << "abc";
        QTest::newRow("exact") << "abc" << 3 << "abc";
        QTest::newRow("cut") << QStringLiteral(u"çğışöü") << 4 << QStringLiteral(u"çğış");
        QTest::newRow("pair kept whole") << "a" + face + "b" << 3 << "a" + face;
        // The text is four units long: "a", two for the face, "b". A cut at 2 would fall inside
        // the pair, so the result shrinks to one unit.
        QTest::newRow("pair not split") << "a" + face + "b" << 2 << "a";
        QTest::newRow("only a pair") << face << 1 << "";
        QTest::newRow("zero") << "abc" << 0 << "";
        QTest::newRow("negative") << "abc" << -1 << "";
    }

    void clipsToUtf16Units()
    {
        QFETCH(QString, text);
        QFETCH(int, maxUnits);
        QFETCH(QString, expected);
        QCOMPARE(clipUtf16(text, maxUnits), expected);
    }
};

QTEST_GUILESS_MAIN(TestVersion)
#include "test_version.moc"
