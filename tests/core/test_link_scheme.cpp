// Links are read as a browser reads them: blanks and controls at the ends and tabs or line breaks
// inside do not hide a scheme, and its letter case does not matter.
#include "core/link_scheme.h"

#include <QTest>

class TestLinkScheme : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void linkScheme_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<bool>("web");
        QTest::newRow("lower case") << "mailto:ali@ornek.test" << "mailto" << false;
        QTest::newRow("capitals") << "MAILTO:ali@ornek.test?bcc=x@y.test" << "mailto" << false;
        QTest::newRow("mixed case") << "Mailto:ali@ornek.test" << "mailto" << false;
        QTest::newRow("web in capitals") << "HTTPS://banka.com.tr" << "https" << true;
        QTest::newRow("http mixed") << "hTtP://a.test" << "http" << true;
        QTest::newRow("blanks and controls around") << QStringLiteral(" \u0001\t HTTP://a.test \n") << "http" << true;
        QTest::newRow("tab and line break inside") << QStringLiteral("ht\ttp\n:a") << "http" << true;
        QTest::newRow("java\\nscript") << QStringLiteral("java\nscript:alert(1)") << "javascript" << false;
        QTest::newRow("scheme with digits and signs") << "ms-settings+x.1:privacy" << "ms-settings+x.1" << false;
        QTest::newRow("no scheme") << "www.banka.com.tr" << "" << false;
        QTest::newRow("relative with colon later") << "/a/b:c" << "" << false;
        QTest::newRow("starts with digit") << "1http://a" << "" << false;
        QTest::newRow("empty scheme") << ":x" << "" << false;
        QTest::newRow("empty") << "" << "" << false;
        QTest::newRow("non-breaking space is no blank") << QStringLiteral("\u00A0http://a") << "" << false;
    }
    void linkScheme()
    {
        QFETCH(QString, link);
        QFETCH(QString, scheme);
        QFETCH(bool, web);
        QCOMPARE(::linkScheme(link), scheme);
        QCOMPARE(::linkScheme(cleanLink(link)), scheme);
        QCOMPARE(isWebLink(link), web);
        if (!scheme.isEmpty())
            QVERIFY(hasLinkScheme(link, QLatin1StringView(scheme.toLatin1())));
    }

    void cleanLinkDropsWhatABrowserDrops()
    {
        QCOMPARE(::cleanLink(QStringLiteral("\u0000 \tht\ntps://a.test/b c\r\n ")), QStringLiteral("https://a.test/b c"));
    }
};

QTEST_MAIN(TestLinkScheme)
#include "test_link_scheme.moc"
