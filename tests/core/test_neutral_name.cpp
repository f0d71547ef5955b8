// Outside names as they are shown: what could hide or reorder letters is taken out, the rest of
// the name (Turkish letters, emoji, other scripts) is kept as it is.
#include "core/neutral_name.h"

#include <QTest>

class TestNeutralName : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void neutralName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("Turkish kept") << QStringLiteral("Şükrü Öztürk – İade.pdf") << QStringLiteral("Şükrü Öztürk – İade.pdf");
        QTest::newRow("emoji and Arabic kept") << QStringLiteral("\U0001F600 تقرير") << QStringLiteral("\U0001F600 تقرير");
        QTest::newRow("right-to-left override") << QStringLiteral("a.pdf\u202Efdp.exe") << QStringLiteral("a.pdffdp.exe");
        QTest::newRow("embeddings and pop") << QStringLiteral("\u202Aa\u202Bb\u202Cc\u202Dd") << QStringLiteral("abcd");
        QTest::newRow("isolates") << QStringLiteral("\u2066x\u2067y\u2068z\u2069") << QStringLiteral("xyz");
        QTest::newRow("marks") << QStringLiteral("a\u200Eb\u200Fc\u061Cd") << QStringLiteral("abcd");
        QTest::newRow("zero-width characters")
            << QStringLiteral("ba\u200Bnk\u200Ca\u200D\u2060\uFEFF.com\u00AD") << QStringLiteral("banka.com");
        QTest::newRow("tag characters, outside the basic plane")
            << QStringLiteral("fatura\U000E0041\U000E007F.pdf") << QStringLiteral("fatura.pdf");
        QTest::newRow("fillers") << QStringLiteral("a\u3164b\u115Fc\u034Fd") << QStringLiteral("abcd");
        QTest::newRow("controls dropped") << QStringLiteral("a\u0001b\u007Fc\u009Bd") << QStringLiteral("abcd");
        QTest::newRow("line breaks become one blank") << QStringLiteral("Ali\r\n\tVeli\u2028Can") << QStringLiteral("Ali Veli Can");
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + QStringLiteral("x") << QStringLiteral("\uFFFDx");
    }
    void neutralName()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QCOMPARE(::neutralName(name), shown);
        QCOMPARE(::neutralName(shown), shown);
    }

    // A name inside a sentence is isolated after it is neutralised: its own isolate cannot close
    // the one around it.
    void isolatedName()
    {
        QCOMPARE(::isolatedName(QStringLiteral("a.pdf\u202Efdp.exe\u2069")), QStringLiteral("\u2068a.pdffdp.exe\u2069"));
    }
};

QTEST_MAIN(TestNeutralName)
#include "test_neutral_name.moc"
