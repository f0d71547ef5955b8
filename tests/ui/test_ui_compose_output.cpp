// The body's conversions to the outside: plain text into a document, the mail's HTML (golden
// fragments) and plain text, and the colours and links the HTML may carry.

#include "compose_rig.h"
#include "ui/compose/mail_output.h"

#include <QTest>

// Compares the compose body's conversions with literal expected values: one colour to CSS, a Delta
// to mail HTML or plain text, and plain text back to a Delta. Each _data method fills a table and
// the method of the same name runs once per row, so a new case is usually just a new row. The rows
// share no state and can run in any order. Delta is a table column, so it has to be a known
// metatype to travel through QVariant to QFETCH. Comparisons are exact, so tag nesting, style
// order and spacing are all part of what is checked.
Q_DECLARE_METATYPE(Delta)

class TestComposeOutput : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cssColors_data();
    void cssColors();
    void emailHtml_data();
    void emailHtml();
    void plainText_data();
    void plainText();
    void fromText();
};

void TestComposeOutput::cssColors_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("css"); // null: no colour
    QTest::newRow("opaque red") << QVariant(QStringLiteral("#FFFF0000")) << QStringLiteral("#ff0000");
    // Eight digits are read alpha first. 0x80 is 128, and 128 / 255 = 0.502, written with two
    // decimals as 0.50. Only a full FF alpha gets the short # form.
    QTest::newRow("alpha 80") << QVariant(QStringLiteral("#80FF0000")) << QStringLiteral("rgba(255, 0, 0, 0.50)");
    QTest::newRow("alpha 00") << QVariant(QStringLiteral("#0000FF00")) << QStringLiteral("rgba(0, 255, 0, 0.00)");
    // 1 / 255 is about 0.004, so two decimals round it to 0.00. The distinct channels 0x12, 0x34
    // and 0x56 (18, 52, 86) would show a swapped order.
    QTest::newRow("alpha 01") << QVariant(QStringLiteral("#01123456")) << QStringLiteral("rgba(18, 52, 86, 0.00)");
    QTest::newRow("name passes") << QVariant(QStringLiteral(" red ")) << QStringLiteral("red");
    // Six digits come back as typed, upper case included, while the eight-digit form is rebuilt in
    // lower case.
    QTest::newRow("six digits pass") << QVariant(QStringLiteral("#A0B0C0")) << QStringLiteral("#A0B0C0");
    QTest::newRow("no text") << QVariant(42) << QString();
}

void TestComposeOutput::cssColors()
{
    QFETCH(QVariant, value);
    QFETCH(QString, css);
    QCOMPARE(cssColor(value).value_or(QString()), css);
    // A null and an empty QString compare equal, so the line above can't tell "no colour" from an
    // empty one. This check does.
    QCOMPARE(cssColor(value).has_value(), !css.isNull());
}

// In these documents inline formats sit on the text's insert, and line formats (heading, list,
// quote, alignment, indent) sit on the newline that ends the line.
void TestComposeOutput::emailHtml_data()
{
    QTest::addColumn<Delta>("document");
    QTest::addColumn<QString>("html");
    using namespace delta;
    const QString nl = QStringLiteral("\n");
    // The last newline ends line b and starts no further line, so there is one break for two
    // lines.
    QTest::newRow("plain lines are one div") << Delta{{QStringLiteral("a\nb\n"), {}}} << QStringLiteral("<div>a<br/>b</div>");
    QTest::newRow("empty lines keep their height")
        << Delta{{QStringLiteral("a\n\n\nb\n"), {}}} << QStringLiteral("<div>a<br/><br/><br/>b</div>");
    // Joining "a" and the empty line takes one break. The second is needed because a break at the
    // very end of a block gives no height of its own.
    QTest::newRow("trailing empty line") << Delta{{QStringLiteral("a\n\n"), {}}} << QStringLiteral("<div>a<br/><br/></div>");
    QTest::newRow("text is escaped") << Delta{{QStringLiteral("<b>&\"x\"</b>\n"), {}}}
                                     << QStringLiteral("<div>&lt;b&gt;&amp;&quot;x&quot;&lt;/b&gt;</div>");
    // The nesting order is fixed whatever the order of the attributes: strong outside em, s
    // outside u.
    QTest::newRow("inline formats")
        << Delta{{QStringLiteral("k"), attrs({{bold(), true}, {italic(), true}})}, {QStringLiteral("u"), attrs({{underline(), true}, {strike(), true}})}, {nl, {}}}
        << QStringLiteral("<div><strong><em>k</em></strong><s><u>u</u></s></div>");
    // All three share one span, in the order colour, background, size. A bare number for the size
    // becomes px.
    QTest::newRow("colours and size as styles")
        << Delta{{QStringLiteral("r"), attrs({{color(), QStringLiteral("#FFFF0000")}, {background(), QStringLiteral("#80FFFF00")}, {size(), 18}})}, {nl, {}}}
        << QStringLiteral("<div><span style=\"color: #ff0000; background-color: rgba(255, 255, 0, 0.50); font-size: 18px\">r</span></div>");
    // The quotes inside the address must be escaped, or they would end the href early.
    QTest::newRow("link")
        << Delta{{QStringLiteral("site"), attrs({{link(), QStringLiteral("https://ornek.com/?a=1&b=\"2\"")}})}, {nl, {}}}
        << QStringLiteral("<div><a href=\"https://ornek.com/?a=1&amp;b=&quot;2&quot;\" target=\"_blank\">site</a></div>");
    // Values are refused whole: the colour starts with a valid name, yet nothing of it is kept.
    // With no style left there is no empty span either.
    QTest::newRow("unsafe link, colour and size are left out")
        << Delta{{QStringLiteral("x"), attrs({{link(), QStringLiteral("javascript:alert(1)")},
                                              {color(), QStringLiteral("red; background: url(https://uzak/iz.png)")},
                                              {background(), QStringLiteral("expression(alert(1))")},
                                              {size(), 5000}})},
                 {nl, {}}}
        << QStringLiteral("<div>x</div>");
    // Neighbouring lines of the same level share one element with a break between them. A change
    // of level closes it and opens the next.
    QTest::newRow("headings merge by level")
        << Delta{{QStringLiteral("a"), {}}, {nl, attrs({{header(), 1}})}, {QStringLiteral("b"), {}}, {nl, attrs({{header(), 1}})},
                 {QStringLiteral("c"), {}}, {nl, attrs({{header(), 2}})}}
        << QStringLiteral("<h1>a<br/>b</h1><h2>c</h2>");
    // Indent outside a list becomes padding of 3em a level, so level 2 gives 6em.
    QTest::newRow("quote and alignment")
        << Delta{{QStringLiteral("q"), {}}, {nl, attrs({{blockquote(), true}})}, {QStringLiteral("c"), {}}, {nl, attrs({{align(), QStringLiteral("center")}})},
                 {QStringLiteral("i"), {}}, {nl, attrs({{indent(), 2}})}}
        << QStringLiteral("<blockquote style=\"border-left: 4px solid #ccc; padding-left: 16px\">q</blockquote>"
                          "<div style=\"text-align: center\">c</div><div style=\"padding-left: 6em\">i</div>");
    // The deeper list opens inside the still open item a, and d returns to the outer list. At e
    // the level stays but the kind changes, so the ul closes and an ol starts.
    QTest::newRow("nested lists")
        << Delta{{QStringLiteral("a"), {}}, {nl, attrs({{list(), QStringLiteral("bullet")}})},
                 {QStringLiteral("b"), {}}, {nl, attrs({{list(), QStringLiteral("ordered")}, {indent(), 1}})},
                 {QStringLiteral("c"), {}}, {nl, attrs({{list(), QStringLiteral("ordered")}, {indent(), 1}})},
                 {QStringLiteral("d"), {}}, {nl, attrs({{list(), QStringLiteral("bullet")}})},
                 {QStringLiteral("e"), {}}, {nl, attrs({{list(), QStringLiteral("ordered")}})},
                 {QStringLiteral("after\n"), {}}}
        << QStringLiteral("<ul><li>a<ol><li>b</li><li>c</li></ol></li><li>d</li></ul><ol><li>e</li></ol><div>after</div>");
    // Three blanks follow the a, two in the first insert and one in the bold one. The first stays
    // a plain space and the others become &nbsp;, so the run is counted across inserts. Blanks at
    // a line's start are all &nbsp;, since HTML would drop them.
    QTest::newRow("blanks and tabs kept, across formats")
        << Delta{{QStringLiteral("  a  "), {}}, {QStringLiteral(" b\tc"), attrs({{bold(), true}})}, {QStringLiteral("\n d\n"), {}}}
        << QStringLiteral("<div>&nbsp;&nbsp;a &nbsp;<strong>&nbsp;b<span style=\"white-space: pre\">\t</span>c</strong><br/>&nbsp;d</div>");
    QTest::newRow("last line without its end") << Delta{{QStringLiteral("son"), {}}} << QStringLiteral("<div>son</div>");
    QTest::newRow("empty") << Delta{} << QString();
}

void TestComposeOutput::emailHtml()
{
    QFETCH(Delta, document);
    QFETCH(QString, html);
    QCOMPARE(documentToEmailHtml(document), html);
}

void TestComposeOutput::plainText_data()
{
    QTest::addColumn<Delta>("document");
    QTest::addColumn<QString>("text");
    using namespace delta;
    const QString nl = QStringLiteral("\n");
    // Level 0 leaves the indent key out instead of storing 0.
    const auto item = [&](const QString &kind, int level = 0) {
        return level ? attrs({{list(), kind}, {indent(), level}}) : attrs({{list(), kind}});
    };
    QTest::newRow("trailing blanks go, a heading is its text")
        << Delta{{QStringLiteral("Merhaba"), attrs({{bold(), true}})}, {nl, attrs({{header(), 1}})}, {QStringLiteral("  \n\n \t\n"), {}}}
        << QStringLiteral("Merhaba");
    // Level 0 keeps its count while the inner list runs, so d is 2. The plain line "ara" ends the
    // list and f starts again at 1. Each level adds three spaces.
    QTest::newRow("numbers by level, bullets, a new list counts anew")
        << Delta{{QStringLiteral("a"), {}}, {nl, item(QStringLiteral("ordered"))},
                 {QStringLiteral("b"), {}}, {nl, item(QStringLiteral("ordered"), 1)},
                 {QStringLiteral("c"), {}}, {nl, item(QStringLiteral("ordered"), 1)},
                 {QStringLiteral("d"), {}}, {nl, item(QStringLiteral("ordered"))},
                 {QStringLiteral("e"), {}}, {nl, item(QStringLiteral("bullet"), 1)},
                 {QStringLiteral("ara\n"), {}},
                 {QStringLiteral("f"), {}}, {nl, item(QStringLiteral("ordered"))}}
        << QStringLiteral("1. a\n   1. b\n   2. c\n2. d\n   - e\nara\n1. f");
    QTest::newRow("quoted lines")
        << Delta{{QStringLiteral("bir"), {}}, {nl, attrs({{blockquote(), true}})}, {QStringLiteral("iki"), {}}, {nl, attrs({{blockquote(), true}})}}
        << QStringLiteral("> bir\n> iki");
    // "site" and "miz" are two inserts with the same link, so the address follows once, after the
    // second. Text equal to its address gets no repeat, and for mailto the comparison leaves out
    // the scheme.
    QTest::newRow("links: the address behind other words, once per link")
        << Delta{{QStringLiteral("site"), attrs({{link(), QStringLiteral("https://o.com/")}})},
                 {QStringLiteral("miz"), attrs({{link(), QStringLiteral("https://o.com/")}, {bold(), true}})},
                 {QStringLiteral(", https://o.com/ ve "), {}},
                 {QStringLiteral("https://o.com/"), attrs({{link(), QStringLiteral("https://o.com/")}})},
                 {QStringLiteral(" "), {}},
                 {QStringLiteral("ali@o.com"), attrs({{link(), QStringLiteral("mailto:ali@o.com")}})}, {nl, {}}}
        << QStringLiteral("sitemiz <https://o.com/>, https://o.com/ ve https://o.com/ ali@o.com");
    QTest::newRow("empty") << Delta{} << QString();
}

void TestComposeOutput::plainText()
{
    QFETCH(Delta, document);
    QFETCH(QString, text);
    QCOMPARE(documentToPlainText(document), text);
}

void TestComposeOutput::fromText()
{
    // CRLF becomes LF, and the missing final newline is added so the last line is ended too.
    QCOMPARE(documentFromText(QStringLiteral("a\r\nb\r\n\r\nc")), (Delta{{QStringLiteral("a\nb\n\nc\n"), {}}}));
    // No text gives no insert at all, not a lone newline.
    QCOMPARE(documentFromText(QString()), Delta{});
    QCOMPARE(documentToPlainText(documentFromText(QString())), QString());
}

// The class has Q_OBJECT in a .cpp, so its moc output must be included below for the test to link.
QTEST_MAIN(TestComposeOutput)
#include "test_ui_compose_output.moc"
