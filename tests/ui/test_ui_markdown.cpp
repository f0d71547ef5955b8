// The rendered Markdown of the AI's answers: text stays text, links reach the handler and nothing
// else, the sizes and indents of the blocks, the height it takes in a layout, and screenshots.
#include "ui/markdown/markdown_lite.h"
#include "ui/markdown/markdown_view.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "support/test_paths.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QVBoxLayout>

namespace {

// Builds a themed window around one MarkdownLite for each case, then checks the QTextDocument and
// view geometry it produces instead of its parser. A test gives ViewRig a Markdown text, finds a
// shown word by its document position, and reads that position's character format or on-screen
// rectangle. Clicks sent to such a rectangle come back through the handler into the rig's list of
// opened addresses. Layout settles in the event loop, so size checks wait for the view to reach
// its height before comparing anything else. The last test saves pictures for both brightnesses
// and checks only that the sizes settle and the files are written.
QString screenshotDir()
{
    const QString dir = testpaths::screenshotDir(TOLVI_SCREENSHOT_AREA);
    // Creates missing parent directories too and does nothing harmful if the path exists. The
    // result is not checked here; an unusable directory shows up later, when save() returns false
    // in screenshots().
    QDir().mkpath(dir);
    return dir;
}

// Only screenshots() draws this. It mixes a heading, bold, italic, both number styles (1. and 2)),
// a nested bullet, a bare address followed by a full stop, a table with alignment, a rule, a code
// fence and a named link.
const QString kSample = QStringLiteral(
    "## Bu haftanın teklif talepleri\n"
    "Üç müşteriden **teklif talebi** geldi; en acili *Acme Lojistik*.\n\n"
    "1. Acme Lojistik: 40 adet depo rafı, teslim `15 Mart`\n"
    "2) Demir Yapı: bakım anlaşması yenileme\n"
    "  - son teklif https://tolvi.com.tr/teklif/42.\n\n"
    "| Firma | Konu | Tutar |\n"
    "|:--|:--|--:|\n"
    "| Acme | Raf | 120.000 TL |\n"
    "| Demir Yapı | Bakım | 18.500 TL |\n\n"
    "---\n"
    "```\n"
    "SELECT * FROM teklifler;\n"
    "```\n"
    "Ayrıntılar için [portal](https://portal.tolvi.com.tr) sayfasına bakın.");

// A themed window holding one MarkdownLite at a width.
struct ViewRig {
    QWidget window;
    MarkdownLite *lite = nullptr;
    // Addresses in the order the handler received them. The handler writes here through this, so
    // the rig must stay where it was built; the QWidget member already rules out copying.
    QStringList opened;

    explicit ViewRig(const QString &text, int width = 420, Brightness brightness = Brightness::light)
    {
        applyTheme(&window, buildTheme(brightness));
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(12, 12, 12, 12);
        // The window is the parent and deletes the widget, so lite is a plain pointer that stays
        // valid as long as the rig.
        lite = new MarkdownLite(text, Theme::font(14), [this](QString address) { opened << address; }, &window);
        layout->addWidget(lite);
        // Takes up the spare height of the 700-pixel window, so the answer keeps the height it
        // asks for and the height checks mean something.
        layout->addStretch(1);
        window.resize(width, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    // Gives one view and needs at least one to exist, since doc() dereferences it. Texts that
    // split into several views, as with a table between paragraphs, are better read through
    // lite->views().
    MarkdownView *view() const { return lite->findChild<MarkdownView *>(); }
    QTextDocument *doc() const { return view()->document(); }
    // The first position of text in the document.
    int find(const QString &text) const { return doc()->find(text).selectionStart(); }
    QRect rectAt(int position) const
    {
        // The rectangle is the thin caret in front of the character at position, in viewport
        // coordinates, which is also what mouseClick on the viewport expects.
        QTextCursor cursor(doc());
        cursor.setPosition(position);
        return view()->cursorRect(cursor);
    }
    QTextCharFormat formatAt(int position) const
    {
        QTextCursor cursor(doc());
        // charFormat() describes the character before the cursor, so the cursor goes one past the
        // wanted one. For a word starting at 5 it is set to 6 and reports the format of character
        // 5.
        cursor.setPosition(position + 1);
        return cursor.charFormat();
    }
};

} // namespace

class TestUiMarkdown : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void markupIsShownAsText()
    {
        ViewRig rig(QStringLiteral("<b>kalın değil</b> &amp; <a name=\"x\">bağ</a> <img src=x> **gerçek**"));
        const QString shown = rig.doc()->toPlainText();
        // Tags and the &amp; entity must come out letter for letter; only the ** pair is consumed.
        QCOMPARE(shown, QStringLiteral("<b>kalın değil</b> &amp; <a name=\"x\">bağ</a> <img src=x> gerçek"));
        QCOMPARE(rig.formatAt(rig.find(QStringLiteral("kalın"))).fontWeight(), int(QFont::Normal));
        QVERIFY(!rig.formatAt(rig.find(QStringLiteral("bağ"))).isAnchor());
        QCOMPARE(rig.formatAt(rig.find(QStringLiteral("gerçek"))).fontWeight(), int(QFont::Bold));
        QVERIFY(rig.view()->links().isEmpty());
    }

    void linkClickReachesTheHandler()
    {
        ViewRig rig(QStringLiteral("Bkz. [portal](https://portal.tolvi.com.tr/a?b=1) ve https://tolvi.com.tr/x. [kötü](file:///etc/passwd)"));
        // The full stop after the bare address is not part of the link, and the file: address is
        // missing from the list altogether.
        const QStringList expected{QStringLiteral("https://portal.tolvi.com.tr/a?b=1"), QStringLiteral("https://tolvi.com.tr/x")};
        QCOMPARE(rig.view()->links(), expected);

        const int portal = rig.find(QStringLiteral("portal"));
        const QTextCharFormat link = rig.formatAt(portal);
        QVERIFY(link.isAnchor());
        QVERIFY(link.fontUnderline());
        QCOMPARE(link.foreground().color(), themeOf(rig.lite).colors.primary);

        const auto click = [&rig](int position) {
            // The caret at position + 1 stands between the first and second letters; two pixels to
            // the right lands inside the word instead of on its edge.
            const QPoint at = rig.rectAt(position + 1).center() + QPoint(2, 0);
            QTest::mouseClick(rig.view()->viewport(), Qt::LeftButton, {}, at);
        };
        click(portal);
        QCOMPARE(rig.opened, QStringList{expected.at(0)});
        click(rig.find(QStringLiteral("tolvi.com.tr/x")));
        QCOMPARE(rig.opened, expected);
        // Plain text and the refused link do nothing.
        click(rig.find(QStringLiteral("kötü")));
        click(rig.find(QStringLiteral("Bkz")));
        QCOMPARE(rig.opened, expected);
        // An address that is still empty shows the view did not navigate by itself; the click went
        // only to the handler.
        QVERIFY(rig.view()->source().isEmpty());
    }

    void blockSizesAndIndents()
    {
        ViewRig rig(QStringLiteral("# Büyük\n### Küçük\ndüz `kod` metin\n- madde\n    - derin madde\n12. on iki\n100. yüz\n```\nkutu\n```"));
        const int base = 14;
        // With base 14 the expected sizes are 18 for #, 15 for ###, 14 for plain text and 13 for
        // code.
        QCOMPARE(rig.formatAt(rig.find(QStringLiteral("Büyük"))).font().pixelSize(), base + 4);
        QCOMPARE(rig.formatAt(rig.find(QStringLiteral("Büyük"))).fontWeight(), int(QFont::Bold));
        QCOMPARE(rig.formatAt(rig.find(QStringLiteral("Küçük"))).font().pixelSize(), base + 1);
        QCOMPARE(rig.formatAt(rig.find(QStringLiteral("düz"))).font().pixelSize(), base);
        const QTextCharFormat code = rig.formatAt(rig.find(QStringLiteral("kod")));
        QCOMPARE(code.font().pixelSize(), base - 1);
        QCOMPARE(code.fontFamilies().toStringList().value(0), QStringLiteral("Consolas"));
        QCOMPARE(code.background().color(), themeOf(rig.lite).colors.surfaceContainerHigh);
        QCOMPARE(rig.formatAt(rig.find(QStringLiteral("kutu"))).fontFamilies().toStringList().value(0), QStringLiteral("Consolas"));

        // The item's text starts after its 20-pixel marker, 14 pixels further per level.
        const int left = rig.rectAt(rig.find(QStringLiteral("düz"))).left();
        QCOMPARE(rig.rectAt(rig.find(QStringLiteral("madde"))).left() - left, 4 + 20);
        // Four leading spaces count as two levels, so the text starts at 28 + 4 + 20 = 52 pixels
        // from the plain paragraph.
        QCOMPARE(rig.rectAt(rig.find(QStringLiteral("derin"))).left() - left, 2 * 14 + 4 + 20);
        QCOMPARE(rig.rectAt(rig.find(QStringLiteral("on iki"))).left() - left, 4 + 20);
        // A marker wider than its room moves the text by one more step only.
        QCOMPARE(rig.rectAt(rig.find(QStringLiteral("yüz"))).left() - left, 4 + 40);
        QCOMPARE(rig.formatAt(rig.find(QStringLiteral("12."))).foreground().color(), themeOf(rig.lite).colors.onSurfaceVariant);
        // The marker is real text in the document, separated from the item by a tab; the tab stops
        // give the offsets checked above.
        QVERIFY(rig.doc()->toPlainText().contains(QStringLiteral("12.\ton iki")));
    }

    void tableHeaderIsBoldOnTheHeaderFill()
    {
        ViewRig rig(QStringLiteral("| Firma | Tutar |\n|---|---|\n| Acme | 120 |"));
        // currentTable() is null for a cursor outside a table, hence the check before it is used.
        QTextTable *table = QTextCursor(rig.doc()->findBlock(rig.find(QStringLiteral("Acme")))).currentTable();
        QVERIFY(table);
        // The |---| line sets up the table but is not a row: one header and one body row remain.
        QCOMPARE(table->rows(), 2);
        QCOMPARE(table->columns(), 2);
        const QColor fill = themeOf(rig.lite).colors.surfaceContainerHigh;
        QCOMPARE(table->cellAt(0, 1).format().background().color(), fill);
        QCOMPARE(table->cellAt(1, 0).format().background().style(), Qt::NoBrush);
        QCOMPARE(rig.formatAt(rig.find(QStringLiteral("Tutar"))).fontWeight(), int(QFont::Bold));
        QCOMPARE(rig.formatAt(rig.find(QStringLiteral("Acme"))).fontWeight(), int(QFont::Normal));
    }

    void heightFollowsWidthWithoutScrolling()
    {
        const QString text = QStringLiteral("Uzun bir paragraf: ") + QStringLiteral("kelime ").repeated(60);
        ViewRig rig(text, 520);
        MarkdownView *view = rig.view();
        QTRY_COMPARE(view->height(), view->heightForWidth(view->width()));
        const int wide = view->height();
        QCOMPARE(view->verticalScrollBar()->maximum(), 0);
        // The document height alone equals the widget height, so no frame or margin may be added
        // around it.
        QCOMPARE(qRound(rig.doc()->size().height()), wide);

        rig.window.resize(260, 700);
        // Wait for the new width first. Until the resize arrives, the old height still matches the
        // old width and the next comparison would pass too early.
        QTRY_VERIFY(view->width() < 260);
        QTRY_COMPARE(view->height(), view->heightForWidth(view->width()));
        QVERIFY(view->height() > wide);
        QCOMPARE(view->verticalScrollBar()->maximum(), 0);

        // A new text is measured anew.
        rig.lite->setText(QStringLiteral("kısa"));
        // Reads the same view pointer after setText(), so it relies on the view being kept when
        // the text changes.
        QTRY_VERIFY(view->height() < wide);
    }

    // A table wider than the answer scrolls by itself; the text around it wraps at the width and
    // does not move, and each view's links reach the handler.
    void wideTableScrollsByItself()
    {
        // There is no |---| line here; rows of pipes are enough to get a table view.
        const QString wide = QStringLiteral("| ") + QStringLiteral("Çokuzunsütunbaşlığı | ").repeated(8) + QStringLiteral("\n| a | b |");
        ViewRig rig(QStringLiteral("Önce [bir](https://a.test) paragraf ") + QStringLiteral("kelime ").repeated(30) + QStringLiteral("\n\n")
                        + wide + QStringLiteral("\n\nSonra [öteki](https://b.test) paragraf."),
                    300);
        const QList<MarkdownView *> views = rig.lite->views();
        // The paragraph before, the table, and the paragraph after, in that order.
        QCOMPARE(views.size(), 3);
        MarkdownView *table = views.at(1);
        QCOMPARE(table->objectName(), QStringLiteral("markdown-table"));
        QTRY_VERIFY(table->horizontalScrollBar()->maximum() > 0);
        QTRY_COMPARE(table->height(), table->heightForWidth(table->width()));
        QCOMPARE(table->verticalScrollBar()->maximum(), 0);
        for (MarkdownView *text : {views.at(0), views.at(2)}) {
            QCOMPARE(text->horizontalScrollBar()->maximum(), 0);
            // One pixel of slack allows for the fractional document width.
            QVERIFY(text->document()->size().width() <= text->viewport()->width() + 1);
        }
        QVERIFY(views.at(0)->document()->toPlainText().startsWith(QStringLiteral("Önce")));

        MarkdownView *after = views.at(2);
        QTextCursor cursor(after->document());
        cursor.setPosition(after->document()->find(QStringLiteral("öteki")).selectionStart() + 1);
        QTest::mouseClick(after->viewport(), Qt::LeftButton, {}, after->cursorRect(cursor).center() + QPoint(2, 0));
        QCOMPARE(rig.opened, QStringList{QStringLiteral("https://b.test")});

        // Tables beyond the bound stay in the view of the text around them.
        rig.lite->setText(QStringLiteral("| a | b |\n\nx\n\n").repeated(MarkdownLite::kMaxOwnTables + 4));
        // Each table with its own view is followed by a text view, and the last text view also
        // takes in the four extra tables. A bound of 3 would give 7 tables in the text and 6
        // views.
        QCOMPARE(rig.lite->views().size(), 2 * MarkdownLite::kMaxOwnTables);
    }

    void themeChangeBringsItsColours()
    {
        ViewRig rig(QStringLiteral("[portal](https://a.b) ve `kod`"));
        applyTheme(&rig.window, buildTheme(Brightness::dark));
        const ThemeColors &dark = buildTheme(Brightness::dark).colors;
        // The position and format are looked up again on each try, so the check holds even if the
        // document is rebuilt for the new theme.
        QTRY_COMPARE(rig.formatAt(rig.find(QStringLiteral("portal"))).foreground().color(), dark.primary);
        QCOMPARE(rig.formatAt(rig.find(QStringLiteral("kod"))).background().color(), dark.surfaceContainerHigh);
        applyTheme(&rig.window, buildTheme(Brightness::light));
    }

    void screenshots_data()
    {
        QTest::addColumn<int>("brightness");
        QTest::newRow("light") << int(Brightness::light);
        QTest::newRow("dark") << int(Brightness::dark);
    }

    void screenshots()
    {
        QFETCH(int, brightness);
        ViewRig rig(kSample, 460, Brightness(brightness));
        // The layout margins are 12 on each side: 460 - 24 = 436 for the content, and 24 added
        // back to the height so the whole answer is in the picture.
        rig.window.resize(460, rig.lite->heightForWidth(436) + 24);
        QTRY_COMPARE(rig.view()->height(), rig.view()->heightForWidth(rig.view()->width()));
        const QString name = brightness == int(Brightness::dark) ? QStringLiteral("markdown-dark") : QStringLiteral("markdown-light");
        QVERIFY(rig.window.grab().save(screenshotDir() + QLatin1Char('/') + name + QStringLiteral(".png")));

        // A table wider than the answer, scrolled half-way: the text above and below stays put.
        ViewRig wide(QStringLiteral("Son 30 günde en çok yazanlar:\n\n"
                                    "| Gönderen | Firma | Mail | Yanıt bekleyen | Son mail |\n|---|---|--:|--:|---|\n"
                                    "| Ayşe Yılmaz | Acme Lojistik A.Ş. | 14 | 3 | 12 Aralık, teklif revizyonu |\n"
                                    "| Mehmet Öztürk | Demir Yapı | 9 | 1 | 10 Aralık, bakım anlaşması |\n\n"
                                    "En çok yanıt bekleyen **Acme Lojistik**."),
                     360, Brightness(brightness));
        // value() gives null when there is no second view, so the check below fails cleanly where
        // at() would assert.
        MarkdownView *table = wide.lite->views().value(1);
        QVERIFY(table);
        wide.window.resize(360, wide.lite->heightForWidth(336) + 24);
        // The scroll range exists only after layout; without the wait, half of a zero maximum
        // would leave the table unscrolled in the picture.
        QTRY_VERIFY(table->horizontalScrollBar()->maximum() > 0);
        table->horizontalScrollBar()->setValue(table->horizontalScrollBar()->maximum() / 2);
        const QString wideName = brightness == int(Brightness::dark) ? QStringLiteral("markdown-wide-table-dark")
                                                                      : QStringLiteral("markdown-wide-table-light");
        QVERIFY(wide.window.grab().save(screenshotDir() + QLatin1Char('/') + wideName + QStringLiteral(".png")));
    }
};

// Supplies main() with a QApplication, which widgets need. The moc include below is required
// because the Q_OBJECT class is declared in a .cpp.
QTEST_MAIN(TestUiMarkdown)
#include "test_ui_markdown.moc"
