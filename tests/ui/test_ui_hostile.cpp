// Hostile mail against the screens: the page opened in the browser; an AI answer too long for
// any layout to take whole.
#include "render/block_split.h"
#include "render/markdown_parse.h"
#include "ui/markdown/markdown_lite.h"
#include "ui/markdown/markdown_view.h"
#include "ui/reader/browser_page.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "support/test_paths.h"

#include <QDir>
#include <QTest>
#include <QTextBlock>

namespace {

// Feeds broken markup to browserPage and endless answers to MarkdownLite. pageMail gives the
// browser tests the same headers, so only the body differs between rows. One test runs built pages
// through browserPageIsInert; another spoils a good page in one place at a time to show that this
// check notices, without which the first would prove little. The last test lays out an answer far
// over the limit and inspects the resulting document block by block.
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
    void hugeAnswerShownInPart_data();
    void hugeAnswerShownInPart();
};

// Markup that turns into live elements when a tree is written out and parsed again, nested
// elements that are removed together, and raw text holding markup: the page never carries a
// meta refresh, a script or a handler, and the mail's text is still there.
void TestUiHostile::browserPageOfHostileMarkup_data()
{
    QTest::addColumn<QString>("body");
    // Names text outside the markup that may be dropped whole, so a page emptied altogether would
    // fail the row.
    QTest::addColumn<QString>("kept"); // text the page still shows

    const QString refresh = QStringLiteral("<meta http-equiv=refresh content=\"0;url=https://evil.test\">");
    // HTML reads the inside of a style element as raw text, while MathML reads it as markup. The
    // comment opener therefore means something different depending on where the parser puts the
    // element, and the refresh can be text in one parse and an element in the next.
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
    // These old elements hold raw text, so the refresh inside is harmless to a first parse and
    // becomes an element only if the text is written out unescaped.
    QTest::newRow("raw text holding markup") << QStringLiteral("<xmp>") + refresh + QStringLiteral("</xmp><noembed>") + refresh
                                                    + QStringLiteral("</noembed><noframes>") + refresh + QStringLiteral("</noframes>z")
                                             << QStringLiteral("z");
    // Unclosed tags, unquoted values and a handler in capitals: attribute names have to be matched
    // whatever their case.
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
    // A second look that does not lean on browserPageIsInert, so an error in that check alone
    // cannot hide a refresh.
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
    // 4 is the length of "<hr>", so the position lies just behind the tag, within the page's body.
    const qsizetype hr = ours.indexOf(QStringLiteral("<hr>")) + 4;
    // The untouched page has to pass; otherwise the refusals below could come from the page itself
    // and not from what was inserted.
    QTest::newRow("the page as written") << ours << true;
    // Each snippet goes alone into a fresh copy, since insert() changes the string it is called
    // on. The last one closes the document first, because parsers still accept elements after the
    // closing tags.
    for (const char *inserted : {"<meta http-equiv=refresh content=0>", "<base href=https://evil.test/>", "<form><input></form>",
                                 "<iframe></iframe>", "<embed src=x>", "<script></script>", "<p onmouseover=x>a</p>", "<svg></svg>",
                                 "<math></math>", "<object></object>", "</body></html><meta http-equiv=refresh content=0>"})
        QTest::newRow(inserted) << QString(ours).insert(hr, QLatin1String(inserted)) << false;
    QTest::newRow("a third meta in the head")
        << QString(ours).replace(QStringLiteral("<title>"), QStringLiteral("<meta http-equiv=refresh content=0><title>")) << false;
    // Renaming the attribute keeps the number of meta elements the same, so the row fails only if
    // the check looks for the policy itself.
    QTest::newRow("the policy missing")
        << QString(ours).replace(QStringLiteral("http-equiv=\"Content-Security-Policy\""), QStringLiteral("name=\"x\"")) << false;
}

void TestUiHostile::browserPageCheck()
{
    QFETCH(QString, page);
    QTEST(browserPageIsInert(page), "inert");
}

// A model that does not stop: the view shows the answer's beginning, in blocks the layout takes
// quickly, and says that the rest is left out; the widget keeps the whole text.
void TestUiHostile::hugeAnswerShownInPart_data()
{
    QTest::addColumn<QString>("answer");
    // One line of 46 characters repeated 4,300 times gives 197,800 characters without a line
    // break, so the blocks have to be split within a paragraph. The other row has 5,000 short
    // lines, 245,000 characters in all.
    QTest::newRow("one paragraph of marked words") << QStringLiteral("Uzun bir cümle, **kalın** ve *eğik* sözlerle. ").repeated(4'300);
    QTest::newRow("lines of links") << QStringLiteral("- bkz. [kaynak](https://ornek.com.tr/a) ve `kod`\n").repeated(5'000);
}

void TestUiHostile::hugeAnswerShownInPart()
{
    QFETCH(QString, answer);
    QWidget window;
    applyTheme(&window, buildTheme(Brightness::light));
    auto *lite = new MarkdownLite(answer, Theme::font(14), {}, &window);
    // As tall as the answer shown, as in the assistant's scrolling list.
    lite->resize(420, lite->heightForWidth(420));
    window.resize(440, lite->height());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The cut concerns the display alone: text() must still give back the full answer.
    QCOMPARE(lite->text(), answer);
    const QTextDocument *doc = lite->findChild<MarkdownView *>()->document();
    // The closing notice is part of the document too, so the bound leaves 200 characters above the
    // limit.
    QVERIFY(doc->characterCount() < kMaxShownLength + 200);
    int longest = 0;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        longest = std::max(longest, block.length() - 1);
    QVERIFY(longest <= layoutbounds::kMaxBlockLength);
    QVERIFY(doc->lastBlock().text().startsWith(QStringLiteral("Yanıt çok uzun")));
    const QString dir = testpaths::screenshotDir(TOLVI_SCREENSHOT_AREA);
    QDir().mkpath(dir);
    const QImage shot = lite->grab().toImage();
    // Keeps the bottom 160 rows, where the notice stands; max() starts at 0 when the image is
    // shorter. Blanks in the row name become underscores, as in markdown_cut_lines_of_links.png.
    shot.copy(0, std::max(0, shot.height() - 160), shot.width(), 160)
        .save(dir + QStringLiteral("/markdown_cut_") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_') + QStringLiteral(".png"));
}

QTEST_MAIN(TestUiHostile)
#include "test_ui_hostile.moc"
