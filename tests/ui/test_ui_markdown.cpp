// The Markdown dialect of the AI's answers: the line rules of the blocks and the inline split as
// tables of cases, then the rendered view: text stays text, links reach the handler and nothing
// else, the sizes and indents of the blocks, the height it takes in a layout, and screenshots.
#include "ui/markdown/markdown_lite.h"
#include "ui/markdown/markdown_parse.h"
#include "ui/markdown/markdown_view.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"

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

// One line per block: "p:", "h<level>:", "item<indent>:<marker>:", "code:", "table:" (cells by
// "," and rows by "/"), "rule".
QString describe(const MdBlock &block)
{
    struct {
        QString operator()(const MdPara &b) const { return QStringLiteral("p:") + b.text; }
        QString operator()(const MdHeading &b) const { return QStringLiteral("h%1:").arg(b.level) + b.text; }
        QString operator()(const MdItem &b) const
        {
            const QString marker = b.number ? QString::number(*b.number) + QLatin1Char('.') : QStringLiteral("•");
            return QStringLiteral("item%1:%2:").arg(b.indent).arg(marker) + b.text;
        }
        QString operator()(const MdCode &b) const { return QStringLiteral("code:") + b.text; }
        QString operator()(const MdTable &b) const
        {
            QStringList rows;
            for (const QStringList &row : b.rows)
                rows << row.join(QLatin1Char(','));
            return QStringLiteral("table:") + rows.join(QLatin1Char('/'));
        }
        QString operator()(const MdRule &) const { return QStringLiteral("rule"); }
    } visitor;
    return std::visit(visitor, block);
}

QStringList describeAll(const QString &text)
{
    QStringList out;
    for (const MdBlock &block : parseMarkdown(text))
        out << describe(block);
    return out;
}

// Spans joined by " | ": plain text as it is, else flags ("b", "i", "c", "l(<target>)") and ":".
QString describeInline(const QString &text)
{
    QStringList out;
    for (const MdSpan &span : parseInline(text)) {
        QString flags;
        if (span.bold)
            flags += QLatin1Char('b');
        if (span.italic)
            flags += QLatin1Char('i');
        if (span.code)
            flags += QLatin1Char('c');
        if (!span.link.isEmpty())
            flags += QStringLiteral("l(") + span.link + QLatin1Char(')');
        out << (flags.isEmpty() ? span.text : flags + QLatin1Char(':') + span.text);
    }
    return out.join(QStringLiteral(" | "));
}

QString screenshotDir()
{
    const QString dir = QStringLiteral(TOLVI_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    return dir;
}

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
    QStringList opened;

    explicit ViewRig(const QString &text, int width = 420, Brightness brightness = Brightness::light)
    {
        applyTheme(&window, buildTheme(brightness));
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(12, 12, 12, 12);
        lite = new MarkdownLite(text, Theme::font(14), [this](QString address) { opened << address; }, &window);
        layout->addWidget(lite);
        layout->addStretch(1);
        window.resize(width, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    MarkdownView *view() const { return lite->findChild<MarkdownView *>(); }
    QTextDocument *doc() const { return view()->document(); }
    // The first position of text in the document.
    int find(const QString &text) const { return doc()->find(text).selectionStart(); }
    QRect rectAt(int position) const
    {
        QTextCursor cursor(doc());
        cursor.setPosition(position);
        return view()->cursorRect(cursor);
    }
    QTextCharFormat formatAt(int position) const
    {
        QTextCursor cursor(doc());
        cursor.setPosition(position + 1);
        return cursor.charFormat();
    }
};

} // namespace

class TestUiMarkdown : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void blocks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("three hashes") << "### Başlık  " << QStringList{"h3:Başlık"};
        QTest::newRow("four hashes, inner spaces") << "####   Dört   " << QStringList{"h4:Dört"};
        QTest::newRow("five hashes") << "##### Beş" << QStringList{"p:##### Beş"};
        QTest::newRow("hash without space") << "#etiket" << QStringList{"p:#etiket"};
        QTest::newRow("bullet level 1") << "  - alt madde" << QStringList{"item1:•:alt madde"};
        QTest::newRow("bullet star and dot") << "* bir\n• iki" << QStringList{"item0:•:bir", "item0:•:iki"};
        QTest::newRow("deep bullet capped") << "          - derin" << QStringList{"item3:•:derin"};
        QTest::newRow("dash without space") << "-madde" << QStringList{"p:-madde"};
        QTest::newRow("number with paren") << "3) üçüncü" << QStringList{"item0:3.:üçüncü"};
        QTest::newRow("number with dot, indented") << "    12. on iki" << QStringList{"item2:12.:on iki"};
        QTest::newRow("four digits") << "2025. yıl" << QStringList{"p:2025. yıl"};
        QTest::newRow("rules") << "---\n*****\n ___ \n--" << QStringList{"rule", "rule", "rule", "p:--"};
        QTest::newRow("mixed rule") << "-*-" << QStringList{"p:-*-"};
        QTest::newRow("table without separator row")
            << "| Firma | Tutar |\n|:--|--:|\n| Acme |  120 |\nsonra" << QStringList{"table:Firma,Tutar/Acme,120", "p:sonra"};
        QTest::newRow("table rows need only a leading bar")
            << "| a | b |\n|c\n| d |" << QStringList{"table:a,b/c/d"};
        QTest::newRow("one bar is no table") << "|yalnız" << QStringList{"p:|yalnız"};
        QTest::newRow("only a separator row") << "|---|:--:|" << QStringList{};
        QTest::newRow("paragraph lines joined, trailing blanks cut")
            << "satır bir  \n  satır iki\n\nyeni" << QStringList{"p:satır bir\n  satır iki", "p:yeni"};
        QTest::newRow("CRLF") << "a\r\nb\r\n\r\n# c" << QStringList{"p:a\nb", "h1:c"};
        QTest::newRow("block closes paragraph") << "önce\n- madde\nsonra" << QStringList{"p:önce", "item0:•:madde", "p:sonra"};
        QTest::newRow("closed fence") << "```sql\n## kodda başlık\n  - kodda madde\n```\nsonra"
                                      << QStringList{"code:## kodda başlık\n  - kodda madde", "p:sonra"};
        QTest::newRow("unclosed fence takes the rest") << "metin\n```\n| a | b |\n---" << QStringList{"p:metin", "code:| a | b |\n---"};
        QTest::newRow("empty code") << "```\n```" << QStringList{"code:"};
        QTest::newRow("markup stays text") << "<b>kalın</b> &amp;" << QStringList{"p:<b>kalın</b> &amp;"};
        QTest::newRow("empty") << "" << QStringList{};
    }

    void blocks()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(describeAll(text), expected);
    }

    void inlineSpans_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "düz metin" << "düz metin";
        QTest::newRow("bold holds italic") << "**kalın *eğik* son**" << "b:kalın  | bi:eğik | b: son";
        QTest::newRow("italic") << "bir *eğik* söz" << "bir  | i:eğik |  söz";
        QTest::newRow("star inside a word") << "2*3*4" << "2*3*4";
        QTest::newRow("star after a Turkish letter") << "ağ*ı*" << "ağ*ı*";
        QTest::newRow("stars with spaces") << "a * b * c" << "a * b * c";
        QTest::newRow("unclosed bold") << "**yarım" << "**yarım";
        QTest::newRow("code keeps markup") << "`<b>**kod**</b>`" << "c:<b>**kod**</b>";
        QTest::newRow("bracketed link") << "[portal](https://a.com.tr/p?q=1)" << "l(https://a.com.tr/p?q=1):portal";
        QTest::newRow("bracketed link, other scheme") << "[tıkla](javascript:alert(1))" << "[tıkla](javascript:alert(1))";
        QTest::newRow("bracketed link, ftp") << "[dosya](ftp://a.com/x)" << "[dosya](ftp://a.com/x)";
        QTest::newRow("bare address, full stop outside") << "Bkz. https://tolvi.com.tr/a." << "Bkz.  | l(https://tolvi.com.tr/a):https://tolvi.com.tr/a | .";
        QTest::newRow("bare address, several marks") << "http://a.com/x?y=1!?;" << "l(http://a.com/x?y=1):http://a.com/x?y=1 | !?;";
        QTest::newRow("bare address in parentheses") << "(https://a.com)" << "( | l(https://a.com):https://a.com | )";
        QTest::newRow("bare address stops at angle") << "<https://a.com>" << "< | l(https://a.com):https://a.com | >";
        QTest::newRow("no scheme no link") << "www.tolvi.com.tr ve mailto:a@b.c" << "www.tolvi.com.tr ve mailto:a@b.c";
        QTest::newRow("bold link") << "**[site](https://a.b)**" << "bl(https://a.b):site";
        QTest::newRow("escapes stay text") << "&amp; <i>x</i>" << "&amp; <i>x</i>";
    }

    void inlineSpans()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(describeInline(text), expected);
    }

    void markupIsShownAsText()
    {
        ViewRig rig(QStringLiteral("<b>kalın değil</b> &amp; <a name=\"x\">bağ</a> <img src=x> **gerçek**"));
        const QString shown = rig.doc()->toPlainText();
        QCOMPARE(shown, QStringLiteral("<b>kalın değil</b> &amp; <a name=\"x\">bağ</a> <img src=x> gerçek"));
        QCOMPARE(rig.formatAt(rig.find(QStringLiteral("kalın"))).fontWeight(), int(QFont::Normal));
        QVERIFY(!rig.formatAt(rig.find(QStringLiteral("bağ"))).isAnchor());
        QCOMPARE(rig.formatAt(rig.find(QStringLiteral("gerçek"))).fontWeight(), int(QFont::Bold));
        QVERIFY(rig.view()->links().isEmpty());
    }

    void linkClickReachesTheHandler()
    {
        ViewRig rig(QStringLiteral("Bkz. [portal](https://portal.tolvi.com.tr/a?b=1) ve https://tolvi.com.tr/x. [kötü](file:///etc/passwd)"));
        const QStringList expected{QStringLiteral("https://portal.tolvi.com.tr/a?b=1"), QStringLiteral("https://tolvi.com.tr/x")};
        QCOMPARE(rig.view()->links(), expected);

        const int portal = rig.find(QStringLiteral("portal"));
        const QTextCharFormat link = rig.formatAt(portal);
        QVERIFY(link.isAnchor());
        QVERIFY(link.fontUnderline());
        QCOMPARE(link.foreground().color(), themeOf(rig.lite).colors.primary);

        const auto click = [&rig](int position) {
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
        QVERIFY(rig.view()->source().isEmpty());
    }

    void blockSizesAndIndents()
    {
        ViewRig rig(QStringLiteral("# Büyük\n### Küçük\ndüz `kod` metin\n- madde\n    - derin madde\n12. on iki\n100. yüz\n```\nkutu\n```"));
        const int base = 14;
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
        QCOMPARE(rig.rectAt(rig.find(QStringLiteral("derin"))).left() - left, 2 * 14 + 4 + 20);
        QCOMPARE(rig.rectAt(rig.find(QStringLiteral("on iki"))).left() - left, 4 + 20);
        // A marker wider than its room moves the text by one more step only.
        QCOMPARE(rig.rectAt(rig.find(QStringLiteral("yüz"))).left() - left, 4 + 40);
        QCOMPARE(rig.formatAt(rig.find(QStringLiteral("12."))).foreground().color(), themeOf(rig.lite).colors.onSurfaceVariant);
        QVERIFY(rig.doc()->toPlainText().contains(QStringLiteral("12.\ton iki")));
    }

    void tableHeaderIsBoldOnTheHeaderFill()
    {
        ViewRig rig(QStringLiteral("| Firma | Tutar |\n|---|---|\n| Acme | 120 |"));
        QTextTable *table = QTextCursor(rig.doc()->findBlock(rig.find(QStringLiteral("Acme")))).currentTable();
        QVERIFY(table);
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
        QCOMPARE(qRound(rig.doc()->size().height()), wide);

        rig.window.resize(260, 700);
        QTRY_VERIFY(view->width() < 260);
        QTRY_COMPARE(view->height(), view->heightForWidth(view->width()));
        QVERIFY(view->height() > wide);
        QCOMPARE(view->verticalScrollBar()->maximum(), 0);

        // A new text is measured anew.
        rig.lite->setText(QStringLiteral("kısa"));
        QTRY_VERIFY(view->height() < wide);
    }

    void wideTableScrollsSideways()
    {
        ViewRig rig(QStringLiteral("| ") + QStringLiteral("Çokuzunsütunbaşlığı | ").repeated(8) + QStringLiteral("\n| a | b |"), 300);
        MarkdownView *view = rig.view();
        QTRY_VERIFY(view->horizontalScrollBar()->maximum() > 0);
        QTRY_COMPARE(view->height(), view->heightForWidth(view->width()));
        QCOMPARE(view->verticalScrollBar()->maximum(), 0);
    }

    void themeChangeBringsItsColours()
    {
        ViewRig rig(QStringLiteral("[portal](https://a.b) ve `kod`"));
        applyTheme(&rig.window, buildTheme(Brightness::dark));
        const ThemeColors &dark = buildTheme(Brightness::dark).colors;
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
        rig.window.resize(460, rig.lite->heightForWidth(436) + 24);
        QTRY_COMPARE(rig.view()->height(), rig.view()->heightForWidth(rig.view()->width()));
        const QString name = brightness == int(Brightness::dark) ? QStringLiteral("markdown-dark") : QStringLiteral("markdown-light");
        QVERIFY(rig.window.grab().save(screenshotDir() + QLatin1Char('/') + name + QStringLiteral(".png")));
    }
};

QTEST_MAIN(TestUiMarkdown)
#include "test_ui_markdown.moc"
