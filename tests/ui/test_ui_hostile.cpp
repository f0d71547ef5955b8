// Hostile mail against the screens: the page opened in the browser.
#include "ui/reader/browser_page.h"

#include <QTest>

namespace {

MailItem pageMail()
{
    MailItem m;
    m.id = 5;
    m.subject = QStringLiteral("Konu");
    m.fromName = QStringLiteral("Ayşe");
    m.fromEmail = QStringLiteral("ayse@ornek.test");
    m.to = QStringLiteral("ben@ornek.test");
    m.date = QDateTime(QDate(2025, 3, 5), QTime(14, 7)).toMSecsSinceEpoch();
    return m;
}

} // namespace

class TestUiHostile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void browserPageOfHostileMarkup_data();
    void browserPageOfHostileMarkup();
    void browserPageCheck_data();
    void browserPageCheck();
};

// Markup that turns into live elements when a tree is written out and parsed again, nested
// elements that are removed together, and raw text holding markup: the page never carries a
// meta refresh, a script or a handler, and the mail's text is still there.
void TestUiHostile::browserPageOfHostileMarkup_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("kept"); // text the page still shows

    const QString refresh = QStringLiteral("<meta http-equiv=refresh content=\"0;url=https://evil.test\">");
    QTest::newRow("math, table and style") << QStringLiteral("<p>önce</p><math><mtext><table><mglyph><style><!--</style>")
                                                  + refresh + QStringLiteral("--></mglyph></table></mtext></math>")
                                           << QStringLiteral("önce");
    QTest::newRow("math style nested") << QStringLiteral("<math><style><style>") + refresh + QStringLiteral("</style></style></math>son")
                                       << QStringLiteral("son");
    QTest::newRow("svg foreignObject") << QStringLiteral("<svg><foreignObject><p>a</p>") + refresh + QStringLiteral("</foreignObject></svg>b")
                                       << QStringLiteral("b");
    QTest::newRow("nested noscript") << QStringLiteral("<noscript><noscript><p>x</p>") + refresh
                                            + QStringLiteral("</noscript></noscript><p>kalan</p>")
                                     << QStringLiteral("kalan");
    QTest::newRow("raw text holding markup") << QStringLiteral("<xmp>") + refresh + QStringLiteral("</xmp><noembed>") + refresh
                                                    + QStringLiteral("</noembed><noframes>") + refresh + QStringLiteral("</noframes>z")
                                             << QStringLiteral("z");
    QTest::newRow("handlers") << QStringLiteral("<body onload=x><img src=cid:a onerror=y><p ONCLICK=z>tık</p>") << QStringLiteral("tık");
    QTest::newRow("nested forms in a table") << QStringLiteral("<table><form><tr><td><form>c<input></form></td></tr></form></table>")
                                             << QStringLiteral("c");
}

void TestUiHostile::browserPageOfHostileMarkup()
{
    QFETCH(QString, body);
    QFETCH(QString, kept);
    MailItem m = pageMail();
    m.bodyHtml = body;
    const QString page = browserPage(m, {}, false);
    QVERIFY2(browserPageIsInert(page), qPrintable(page));
    QVERIFY2(!page.contains(QStringLiteral("http-equiv=\"refresh")), qPrintable(page));
    QVERIFY2(page.contains(kept), qPrintable(page));
}

void TestUiHostile::browserPageCheck_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("inert");

    MailItem m = pageMail();
    m.bodyHtml = QStringLiteral("<p>x</p>");
    const QString ours = browserPage(m, {}, false);
    const qsizetype hr = ours.indexOf(QStringLiteral("<hr>")) + 4;
    QTest::newRow("the page as written") << ours << true;
    for (const char *inserted : {"<meta http-equiv=refresh content=0>", "<base href=https://evil.test/>", "<form><input></form>",
                                 "<iframe></iframe>", "<embed src=x>", "<script></script>", "<p onmouseover=x>a</p>", "<svg></svg>",
                                 "<math></math>", "<object></object>", "</body></html><meta http-equiv=refresh content=0>"})
        QTest::newRow(inserted) << QString(ours).insert(hr, QLatin1String(inserted)) << false;
    QTest::newRow("a third meta in the head")
        << QString(ours).replace(QStringLiteral("<title>"), QStringLiteral("<meta http-equiv=refresh content=0><title>")) << false;
    QTest::newRow("the policy missing")
        << QString(ours).replace(QStringLiteral("http-equiv=\"Content-Security-Policy\""), QStringLiteral("name=\"x\"")) << false;
}

void TestUiHostile::browserPageCheck()
{
    QFETCH(QString, page);
    QTEST(browserPageIsInert(page), "inert");
}

QTEST_MAIN(TestUiHostile)
#include "test_ui_hostile.moc"
