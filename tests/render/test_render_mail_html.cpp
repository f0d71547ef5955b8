// The mail HTML normaliser and its CSS reader: the cascade, declarations and quotes, the grey
// placeholder, and the limits on hostile input.
#include "html/parser.h"
#include "render/css_writer.h"
#include "render/mail_css.h"
#include "render/mail_html_normalizer.h"
#include "support/css_declaration_names.h"

#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The grey placeholder the normaliser puts in place of a blocked image, shortened for the tables.
QString shortened(QString html)
{
    // The character class stops at the closing quote of the src, so the attributes after it stay
    // comparable. It matches whatever PNG data URI the output holds, not just the grey pixel;
    // placeholderIsTheGreyPixel() is what checks the picture itself.
    static const QRegularExpression placeholder(u"data:image/png;base64,[A-Za-z0-9+/=]+"_s);
    // The argument is taken by value, so this replaces inside the function's own copy and the
    // caller's string stays as it was.
    return html.replace(placeholder, u"GREY"_s);
}

} // namespace

// Qt Test runs x_data() before x() and then x() once per row, so a table and its test are tied by
// name alone; renaming one without the other leaves the test without its rows. The slots without a
// _data() partner run once. Most tables give whole output strings, so the order of attributes and
// of declarations inside a style is part of what is checked.
class TestRenderMailHtml : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void normalises_data();
    void normalises();
    void rulesOnFewElementsAmongMany_data();
    void rulesOnFewElementsAmongMany();
    void declarationsAndQuotes_data();
    void declarationsAndQuotes();
    void stylesReadBackAsWritten_data();
    void stylesReadBackAsWritten();
    void writableValues_data();
    void writableValues();
    void browserReadingOfStyles_data();
    void browserReadingOfStyles();
    void mediaAtTheViewWidth_data();
    void mediaAtTheViewWidth();
    void engineOnlyRewrites_data();
    void engineOnlyRewrites();
    void placeholderIsTheGreyPixel();
    void boundsHostileInput();
    void inlinedPicturesDoNotCountTowardTheBound();
    void stoppedGivesNothingOrTheWhole();
};

// Rows are grouped by stage: cascade, @media, selectors, hidden content, layout, blocked images,
// body. The expected text is the exact serialised output. The style attribute keeps its place if
// the element had one and otherwise comes after the existing attributes.
void TestRenderMailHtml::normalises_data()
{
    // QFETCH looks a column up by the name of the variable it declares, so these names and types
    // must agree with those in normalises().
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    // The cascade: inline beats sheet, important beats inline, important inline beats both.
    QTest::newRow("inline beats sheet") << u"<style>p{color:blue}</style><p style=\"color:red\">x</p>"_s
                                        << u"<p style=\"color:red\">x</p>"_s;
    // The winner is written as plain blue without "!important": once the sheet is gone, nothing is
    // left for the inline style to compete with.
    QTest::newRow("important sheet beats inline")
        << u"<style>p{color:blue !important}</style><p style=\"color:red\">x</p>"_s << u"<p style=\"color:blue\">x</p>"_s;
    QTest::newRow("important inline beats important sheet")
        << u"<style>p{color:blue !important}</style><p style=\"color:red !important\">x</p>"_s
        << u"<p style=\"color:red\">x</p>"_s;
    // The p rule comes later, so order alone would give blue. Specificity is compared first, and
    // one class outranks a type name.
    QTest::newRow("class beats type") << u"<style>.a{color:red} p{color:blue}</style><p class=a>x</p>"_s
                                      << u"<p class=\"a\" style=\"color:red\">x</p>"_s;
    QTest::newRow("later rule wins") << u"<style>p{color:red} p{color:blue}</style><p>x</p>"_s
                                     << u"<p style=\"color:blue\">x</p>"_s;
    // Ids are compared before classes, so one id (1,0,0) beats three classes (0,3,0) although the
    // class rule comes later and names more parts.
    QTest::newRow("id beats many classes")
        << u"<style>#k{color:green} .a.b.c{color:red}</style><p id=k class=\"a b c\">x</p>"_s
        << u"<p id=\"k\" class=\"a b c\" style=\"color:green\">x</p>"_s;
    // The bgcolor attribute stays in the markup, but the style holds the sheet's #111111, which
    // wins over the attribute in a browser too. Tables also gain two things seen in many rows
    // below: the tbody that HTML parsing inserts, and text-align:left when they set no alignment
    // of text themselves.
    QTest::newRow("sheet beats presentational")
        << u"<style>td{background-color:#111111}</style><table><tr><td bgcolor=\"#222222\">x</td></tr></table>"_s
        << u"<table style=\"text-align:left\"><tbody><tr><td bgcolor=\"#222222\" style=\"background-color:#111111\">x</td></tr></tbody></table>"_s;
    // For the second p, "div p" and "p+p" both weigh two type names, so the later rule wins and it
    // turns green. The span sits inside em, not directly under div, so "div>span" leaves it
    // without a style.
    QTest::newRow("descendant and child combinators")
        << u"<style>div p{color:red} div>span{color:blue} p+p{color:green}</style><div><p>a</p><p>b</p><em><span>c</span></em></div>"_s
        << u"<div><p style=\"color:red\">a</p><p style=\"color:green\">b</p><em><span>c</span></em></div>"_s;
    QTest::newRow("comments, html markers and import skipped")
        << u"<style><!-- @import url(x.css); /* p{color:red} */ p{color:blue} --></style><p>x</p>"_s
        << u"<p style=\"color:blue\">x</p>"_s;
    // The end of the sheet closes an open block, as in CSS parsing, so the declarations read so
    // far still count.
    QTest::newRow("unmatched brace takes the rest") << u"<style>p{color:red</style><p>x</p>"_s
                                                    << u"<p style=\"color:red\">x</p>"_s;
    // The @supports block holds a nested rule, so skipping has to count braces up to the matching
    // one. Stopping at the first "}" would end the skip too early, before the outer block is
    // closed.
    QTest::newRow("unknown at-rule skipped with its block")
        << u"<style>@font-face{font-family:x;src:url(a)} @supports (display:grid){p{color:red}} p{margin:0}</style><p>x</p>"_s
        << u"<p style=\"margin:0\">x</p>"_s;

    // Which @media blocks count.
    const QString media = u"<style>@media %1 { p{color:red} }</style><p>x</p>"_s;
    // One paragraph serves all the simple media rows: red when the block counts, plain when it
    // does not.
    const QString red = u"<p style=\"color:red\">x</p>"_s;
    const QString plain = u"<p>x</p>"_s;
    QTest::newRow("media max-width") << media.arg(u"(max-width: 600px)"_s) << plain;
    QTest::newRow("media screen min-width 600") << media.arg(u"screen and (min-width: 600px)"_s) << red;
    QTest::newRow("media min-width 1024") << media.arg(u"(min-width: 1024px)"_s) << plain;
    // No width is passed here, and the view then counts as 800 px wide. The bound is inclusive:
    // 800 applies and 801 in the next row does not. The max-width: 600px row above fails for the
    // same reason.
    QTest::newRow("media min-width 800") << media.arg(u"(min-width: 800px)"_s) << red;
    QTest::newRow("media min-width 801") << media.arg(u"(min-width: 801px)"_s) << plain;
    QTest::newRow("media print") << media.arg(u"print"_s) << plain;
    // A comma separates alternatives, so the block counts as soon as one of them holds; here
    // "screen" does.
    QTest::newRow("media print, screen") << media.arg(u"print, screen"_s) << red;
    QTest::newRow("media dark scheme") << media.arg(u"(prefers-color-scheme: dark)"_s) << plain;
    // A nested block counts only if its own query and the ones around it hold. At 800 px the 700
    // px minimum holds and the 480 px maximum does not, so blue is left out although it comes
    // later.
    QTest::newRow("media nested")
        << u"<style>@media screen { @media (min-width: 700px) { p{color:red} } @media (max-width: 480px) { p{color:blue} } }</style><p>x</p>"_s
        << red;

    // Selectors the cascade leaves out.
    QTest::newRow("pseudo class, attribute, escape ignored")
        << u"<style>a:hover{color:red} td[align]{color:red} .a\\:b{color:red} h1, a:hover{color:green}</style><a>l</a><h1>h</h1>"_s
        << u"<a>l</a><h1 style=\"color:green\">h</h1>"_s;
    // The selector ends in a combinator with nothing after it. Only that rule is lost; reading
    // goes on after its block.
    QTest::newRow("unsupported selector skipped alone")
        << u"<style>p > {color:red} p{margin:0}</style><p>x</p>"_s << u"<p style=\"margin:0\">x</p>"_s;

    // Hidden preheaders and spacers.
    QTest::newRow("preheader div")
        << u"<div style=\"display:none;max-height:0;overflow:hidden;color:#fff\">pre</div>"_s
        << u"<div style=\"display:none\">pre</div>"_s;
    // Content hidden by a zero font size ends as a single display:none, and the other declarations
    // go, since they have no effect on an element that is not shown.
    QTest::newRow("zero font span") << u"<span style=\"font-size:0;line-height:0;overflow:hidden\">s</span>"_s
                                    << u"<span style=\"display:none\">s</span>"_s;
    // The hiding rule comes from the sheet, so the test for hidden content has to run on the
    // cascaded style and not on the element's own attribute.
    QTest::newRow("hidden by sheet class")
        << u"<style>.pre{visibility:hidden;mso-hide:all}</style><div class=pre>p</div>"_s
        << u"<div class=\"pre\" style=\"display:none\">p</div>"_s;
    // Opacity 0 is not taken as hidden for an image. It keeps its style and gets the max-width
    // that other images get.
    QTest::newRow("transparent image not hidden") << u"<img src=\"a.png\" style=\"opacity:0\">"_s
                                                  << u"<img src=\"a.png\" style=\"opacity:0;max-width:100%\">"_s;

    // Layout adaptation.
    QTest::newRow("wide table attribute")
        << u"<table width=\"600\"><tr><td>x</td></tr></table>"_s
        << u"<table width=\"600\" style=\"width:100%;text-align:left;max-width:600px\"><tbody><tr><td>x</td></tr></tbody></table>"_s;
    // The fixed 600 px becomes a maximum with a width of 100%, so the table can shrink in a narrow
    // view. A table that no longer fills a fixed width needs auto margins to stay in the middle of
    // a parent that centres.
    QTest::newRow("wide table in centring parent")
        << u"<div align=center><table width=\"600\"><tr><td>x</td></tr></table></div>"_s
        << u"<div align=\"center\"><table width=\"600\" style=\"width:100%;text-align:left;max-width:600px;margin-left:auto;margin-right:auto\"><tbody><tr><td>x</td></tr></tbody></table></div>"_s;
    // The mail's own maximum of 500px is smaller than the 600px width, so it stays and the width
    // does not replace it.
    QTest::newRow("table max-width smaller")
        << u"<table style=\"width:600px;max-width:500px\"><tr><td>x</td></tr></table>"_s
        << u"<table style=\"width:100%;max-width:500px;text-align:left\"><tbody><tr><td>x</td></tr></tbody></table>"_s;
    // Cells are not stretched the way tables are: the width attribute simply becomes width:600px
    // in the style.
    QTest::newRow("cell keeps width") << u"<table><tr><td width=\"600\">x</td></tr></table>"_s
                                      << u"<table style=\"text-align:left\"><tbody><tr><td width=\"600\" style=\"width:600px\">x</td></tr></tbody></table>"_s;
    // The value "Center" is matched in any case. The order of the output shows the layers: margins
    // from the align attribute first, then the mail's own max-width, then what the normaliser
    // adds. With no width given, 100% is added so that the maximum has something to limit.
    QTest::newRow("centred table attribute")
        << u"<table align=\"Center\" style=\"max-width:400px\"><tr><td>x</td></tr></table>"_s
        << u"<table align=\"Center\" style=\"margin-left:auto;margin-right:auto;max-width:400px;text-align:left;width:100%\"><tbody><tr><td>x</td></tr></tbody></table>"_s;
    // 10pt is 10 × 96 / 72 = 13.33, written as 13.3px. A line height of 11px is then less than the
    // font size, so lines would overlap; it is replaced by the factor 1.2.
    QTest::newRow("points and tight line height")
        << u"<div style=\"font-size:10pt;line-height:11px\">x</div>"_s
        << u"<div style=\"font-size:13.3px;line-height:1.2\">x</div>"_s;
    // At 96 px to the inch, 1in is 96px, 2cm is 2 / 2.54 × 96 = 75.59, rounded to 75.6px, and 6pc
    // is 6 × 16 = 96px.
    QTest::newRow("absolute units") << u"<div style=\"width:1in;min-height:2cm;max-width:6pc\">x</div>"_s
                                    << u"<div style=\"width:96px;min-height:75.6px;max-width:96px\">x</div>"_s;
    // A fixed height would cut off or overlap text that wraps onto more lines; as a minimum it
    // still lets the cell grow.
    QTest::newRow("cell height becomes minimum") << u"<table><tr><td style=\"height:40px\">x</td></tr></table>"_s
                                                 << u"<table style=\"text-align:left\"><tbody><tr><td style=\"min-height:40px\">x</td></tr></tbody></table>"_s;
    QTest::newRow("relative and zero heights dropped")
        << u"<div style=\"height:100%\">a</div><div style=\"height:auto\">b</div><div style=\"height:0\">c</div>"_s
        << u"<div>a</div><div>b</div><div>c</div>"_s;
    QTest::newRow("positioning stripped") << u"<div style=\"position:absolute\">x</div><p style=\"-webkit-text-size-adjust:100%;mso-line-height-rule:exactly;color:red\">y</p>"_s
                                          << u"<div>x</div><p style=\"color:red\">y</p>"_s;
    // 600pt × 96 / 72 gives 800px. Unlike a cell, an image keeps its height as height and does not
    // get a min-height.
    QTest::newRow("image gets max width") << u"<img src=\"a.png\" style=\"width:600pt;height:100px\">"_s
                                          << u"<img src=\"a.png\" style=\"width:800px;height:100px;max-width:100%\">"_s;

    // Blocked remote images.
    QTest::newRow("tracking pixel removed") << u"<p>a<img data-blocked-src=\"https://t.example/p.gif\" width=1 height=1>b</p>"_s
                                            << u"<p>ab</p>"_s;
    // With neither width nor height there is no room to reserve, so nothing is put in the image's
    // place and the output is empty.
    QTest::newRow("blocked without size removed") << u"<img data-blocked-src=\"https://x.example/a.png\">"_s << u""_s;
    // A missing height is filled in, here 180 for a width of 600. The alt text is trimmed and
    // moved to title, and alt is left empty, so the text does not show over the grey area. The
    // class goes too.
    QTest::newRow("blocked with width")
        << u"<img data-blocked-src=\"https://x.example/a.png\" width=\"600\" alt=\" Logo \" class=k>"_s
        << u"<img src=\"GREY\" width=\"600\" height=\"180\" alt=\"\" style=\"max-width:100%\" title=\"Logo\">"_s;
    // The size alone would earn a placeholder. The image goes because the sheet hides it, so the
    // cascade has to be worked out before blocked images are decided on.
    QTest::newRow("blocked and hidden by the sheet removed")
        << u"<style>.dark{display:none}</style><img class=dark data-blocked-src=\"https://x.example/d.png\" width=\"120\" height=\"30\">"_s
        << u""_s;
    // The height from the style becomes an attribute and leaves the style. The missing width is
    // filled in with 120, and without an alt text there is no title.
    QTest::newRow("blocked with styled height")
        << u"<img data-blocked-src=\"https://x.example/a.png\" style=\"height:50px\">"_s
        << u"<img src=\"GREY\" width=\"120\" height=\"50\" alt=\"\" style=\"max-width:100%\">"_s;

    // The body's own style.
    QTest::newRow("body background") << u"<body bgcolor=\"#f0f0f0\"><p>x</p></body>"_s
                                     << u"<div style=\"background-color:#f0f0f0\"><p>x</p></div>"_s;
    // The output is a fragment without a body element, so the body's style moves to a div. That
    // text is placed in a double-quoted attribute: the double quotes become single ones and "&" is
    // escaped, or the attribute would end early.
    QTest::newRow("body style escaped in the wrapper")
        << u"<body style='font-family:\"A&B\", serif'><p>x</p></body>"_s
        << u"<div style=\"font-family:'A&amp;B', serif\"><p>x</p></div>"_s;
    // When no declaration is left the attribute itself goes, rather than staying as an empty
    // style.
    QTest::newRow("only declaration stripped") << u"<span style=\"float:left\">x</span>"_s << u"<span>x</span>"_s;
}

void TestRenderMailHtml::normalises()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    // Only the output is shortened; the expected strings already hold the word GREY.
    QCOMPARE(shortened(normalizeMailHtml(input)), expected);
}

// A rule whose subject names an id, a class or a type is tested only on the elements that have
// it when they are few among many: the same elements must match as in a pass over all.
void TestRenderMailHtml::rulesOnFewElementsAmongMany_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("markup");
    QTest::addColumn<QString>("expected");

    // HTML separates class names by any white space, so a tab or a line break splits them as a
    // blank does. The third paragraph shows that part of a name is no match.
    QTest::newRow("classes split at any white space")
        << u".b{color:red}"_s << u"<p class=\"a\tb\">x</p><p class=\"a\nb\">y</p><p class=\"ab\">z</p>"_s
        << u"<p class=\"a\tb\" style=\"color:red\">x</p><p class=\"a\nb\" style=\"color:red\">y</p><p class=\"ab\">z</p>"_s;
    QTest::newRow("a class written twice matches once, later rule wins")
        << u".a{color:red} .a{color:blue}"_s << u"<p class=\"a a\">x</p>"_s << u"<p class=\"a a\" style=\"color:blue\">x</p>"_s;
    // Both classes have to be on the element, whichever of them was used to find it: the second
    // paragraph has only "a" and stays plain.
    QTest::newRow("compound of classes in any order") << u".a.b{color:red}"_s << u"<p class=\"b a\">x</p><p class=a>y</p>"_s
                                                      << u"<p class=\"b a\" style=\"color:red\">x</p><p class=\"a\">y</p>"_s;
    QTest::newRow("classes and ids compare exactly") << u".A{color:red} #K{color:blue}"_s << u"<p class=a id=k>x</p>"_s
                                                     << u"<p class=\"a\" id=\"k\">x</p>"_s;
    QTest::newRow("type names in any case") << u"SPAN{color:red}"_s << u"<span>x</span>"_s << u"<span style=\"color:red\">x</span>"_s;
    // The subject of a selector is its last part, ".i" or "em". Elements found by it still need
    // their ancestors checked, which is why the second paragraph, outside ".o", stays plain.
    QTest::newRow("ancestor in the selector") << u".o .i{color:red} #k>em{color:blue}"_s
                                              << u"<div class=o><p class=i>x</p></div><p class=i>y</p><div id=k><em>z</em></div>"_s
                                              << u"<div class=\"o\"><p class=\"i\" style=\"color:red\">x</p></div><p class=\"i\">y</p>"
                                                 "<div id=\"k\"><em style=\"color:blue\">z</em></div>"_s;
    // "~" reaches every later sibling, not just the next one, so both ".j" paragraphs turn red.
    QTest::newRow("sibling combinator") << u".i~.j{color:red}"_s << u"<p class=i>x</p><p class=j>y</p><p class=j>z</p>"_s
                                        << u"<p class=\"i\">x</p><p class=\"j\" style=\"color:red\">y</p>"
                                           "<p class=\"j\" style=\"color:red\">z</p>"_s;
    // Letters beyond ASCII are valid in a class name and are compared as they are; "urun" is not
    // folded into "ürün".
    QTest::newRow("class of letters beyond ASCII") << u".ürün{color:red}"_s << u"<p class=ürün>x</p><p class=urun>y</p>"_s
                                                   << u"<p class=\"ürün\" style=\"color:red\">x</p><p class=\"urun\">y</p>"_s;
}

void TestRenderMailHtml::rulesOnFewElementsAmongMany()
{
    QFETCH(QString, sheet);
    QFETCH(QString, markup);
    QFETCH(QString, expected);
    // The 200 empty elements make the styled ones few among many. They come after the markup, so
    // they do not change what the sibling combinators see, and no sheet above selects a b element
    // by type.
    const QString filler = u"<b></b>"_s.repeated(200);
    const QString out = normalizeMailHtml(u"<style>"_s + sheet + u"</style>"_s + markup + filler);
    // This shows that no filler element was given a style, and it makes sure that chopping off the
    // filler's length below leaves exactly the markup under test.
    QVERIFY(out.endsWith(filler));
    QCOMPARE(out.chopped(filler.size()), expected);
}

// @media read against the width the view really has.
void TestRenderMailHtml::mediaAtTheViewWidth_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("applies");
    QTest::newRow("max-width at a narrow view") << u"only screen and (max-width: 600px)"_s << 400 << true;
    QTest::newRow("max-width at a wide view") << u"only screen and (max-width: 600px)"_s << 700 << false;
    // The bound is inclusive: at exactly 600 px a maximum of 600 px still holds.
    QTest::newRow("max-width at its bound") << u"(max-width:600px)"_s << 600 << true;
    QTest::newRow("min-width at a narrow view") << u"(min-width: 480px)"_s << 400 << false;
    QTest::newRow("range") << u"(min-width: 400px) and (max-width: 700px)"_s << 500 << true;
    // An em in a query counts as 16 px, so 30em is 480 px and just holds at 480. The device width
    // is read as the width of the view.
    QTest::newRow("device width, em") << u"(max-device-width: 30em)"_s << 480 << true;
    QTest::newRow("a list: one applies") << u"print, (max-width: 480px)"_s << 400 << true;
    QTest::newRow("dark scheme never") << u"(prefers-color-scheme: dark)"_s << 400 << false;
    QTest::newRow("print alone never") << u"print"_s << 400 << false;
    // By the CSS rules this query holds at 700 px, since it negates a maximum of 600. The row
    // fixes that negated queries are left out even then.
    QTest::newRow("not queries never") << u"not all and (max-width: 600px)"_s << 700 << false;
}

void TestRenderMailHtml::mediaAtTheViewWidth()
{
    QFETCH(QString, query);
    QFETCH(int, width);
    QFETCH(bool, applies);
    // The query is checked twice: on its own here, and below through the whole normaliser, which
    // has to pass the width on to the sheet reader.
    QCOMPARE(mailcss::mediaApplies(query, width), applies);
    const QString html = u"<style>@media %1 { p{color:red} }</style><p>x</p>"_s.arg(query);
    // A search is enough because the style element does not reach the output. If it did, its text
    // would hold "color:red" in every row.
    QCOMPARE(normalizeMailHtml(html, width).contains(u"color:red"), applies);
}

// What the view's width reading adds: form controls go (their form's text stays), a background
// shorthand's colour stands as background-color too.
void TestRenderMailHtml::engineOnlyRewrites_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    // A control goes with its content, so the option, the textarea's text and the button's label
    // vanish as well. The form and its own text stay, including the blank before the first
    // control.
    QTest::newRow("form controls dropped")
        << u"<form action=\"https://x.example/\">Adınız <input name=a><select><option>1</option></select><textarea>t</textarea><button>Gönder</button></form>"_s
        << u"<form action=\"https://x.example/\">Adınız </form>"_s;
    // The "#a" inside the url must not be taken for a colour. The colour found is added at the end
    // as background-color, and the shorthand stays as it was.
    QTest::newRow("background shorthand colour")
        << u"<div style=\"background:#1a2b3c url(about:blank#a.png) no-repeat;color:#fff\">x</div>"_s
        << u"<div style=\"background:#1a2b3c url(about:blank#a.png) no-repeat;color:#fff;background-color:#1a2b3c\">x</div>"_s;
    QTest::newRow("background shorthand named colour")
        << u"<div style=\"background: navy\">x</div>"_s << u"<div style=\"background:navy;background-color:navy\">x</div>"_s;
    // The colours are arguments of a function, not a value of their own, so no background-color is
    // derived from them.
    QTest::newRow("gradient colours are not the colour")
        << u"<p style=\"background:linear-gradient(#fff, #000)\">x</p>"_s << u"<p style=\"background:linear-gradient(#fff, #000)\">x</p>"_s;
}

void TestRenderMailHtml::engineOnlyRewrites()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    // Passing a width is what sets this call apart from the one in normalises(), which gives none.
    QCOMPARE(normalizeMailHtml(input, 700), expected);
}

void TestRenderMailHtml::declarationsAndQuotes_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("expected"); // property=value|… with ! for important

    // Names and values are trimmed, but the case of the value is kept: "Red" stays "Red".
    QTest::newRow("plain") << u"color: Red ; margin:0"_s << u"color=Red|margin=0"_s;
    QTest::newRow("important in any spacing") << u"color:red!IMPORTANT;top:1px ! important"_s << u"color=red!|top=1px!"_s;
    // Piece by piece: ":x" has no name, "color:" no value, ":" neither, "color" no colon, and
    // "width: !important" is empty once the importance is taken off. Only "a:b" is left.
    QTest::newRow("dropped pieces") << u":x;color:;:;color;  ;width: !important;a:b"_s << u"a=b"_s;
    QTest::newRow("semicolon inside url and quotes")
        << u"background:url(data:image/png;base64,AA==);content:'a;b'"_s
        << u"background=url(data:image/png;base64,AA==)|content='a;b'"_s;
    // Strings are rewritten with single quotes, so the value fits a double-quoted style attribute
    // without escaping.
    QTest::newRow("double-quoted family") << u"font-family:\"Segoe UI\", Arial"_s
                                          << u"font-family='Segoe UI', Arial"_s;
    // Once the string is single-quoted, the apostrophe inside would end it, so it gets a
    // backslash. The doubled backslash in the literal is one character.
    QTest::newRow("apostrophe inside family") << u"font-family:\"Bob's Font\",serif"_s
                                              << u"font-family='Bob\\'s Font',serif"_s;
    QTest::newRow("single-quoted kept") << u"font-family:'A \"B\"'"_s << u"font-family='A \"B\"'"_s;
}

void TestRenderMailHtml::declarationsAndQuotes()
{
    QFETCH(QString, style);
    QFETCH(QString, expected);
    QStringList got;
    for (const mailcss::Declaration &d : mailcss::parseDeclarations(style))
        got << d.property + u'=' + d.value + (d.important ? u"!"_s : QString());
    QCOMPARE(got.join(u'|'), expected);

    // The value survives a round trip through the style attribute of the normaliser's output.
    if (style.startsWith(u"font-family")) {
        // Escaping turns the double quotes of the style into entities, so they do not end the
        // attribute they are placed in.
        const QString out = normalizeMailHtml(u"<p style=\"x:1\">a</p>"_s.replace(u"x:1"_s, style.toHtmlEscaped()));
        const auto doc = html::parse(out);
        // Replacing "=" by ":" turns the table's notation back into CSS. That works because these
        // rows hold a single declaration without importance; a "|" or "!" in the expected text
        // would not be converted.
        QCOMPARE(doc->body()->firstElementChild()->attribute(u"style"), expected.replace(u'=', u':'));
    }
}

// Hostile style attributes: what the normaliser writes reads back, here and in a browser, as the
// declarations it kept and nothing more, so normalising again changes nothing and no dropped
// property comes back.
void TestRenderMailHtml::stylesReadBackAsWritten_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    QTest::newRow("quote in the name, found by the fuzzer")
        << u"<p style=\"':&quot;;position:absolute\">x</p>"_s << u"<p>x</p>"_s;
    // The open string takes in everything to the end of the attribute, so "position" is only text.
    // It has to be closed before text-align is added, or the added declaration would become part
    // of the string.
    QTest::newRow("unbalanced single quote closed before what follows")
        << u"<table style=\"font-family:'A;position:absolute\"><tr><td>x</td></tr></table>"_s
        << u"<table style=\"font-family:'A;position:absolute';text-align:left\"><tbody><tr><td>x</td></tr></tbody></table>"_s;
    QTest::newRow("unbalanced double quote")
        << u"<style>p{margin:0}</style><p style='color:red;font-family:\"A;position:absolute'>x</p>"_s
        << u"<p style=\"margin:0;color:red;font-family:'A;position:absolute'\">x</p>"_s;
    QTest::newRow("semicolon inside quotes") << u"<p style=\"content:'a;b';color:red\">x</p>"_s
                                             << u"<p style=\"content:'a;b';color:red\">x</p>"_s;
    // The decoded string is "a';position:absolute". With single quotes and no backslash it would
    // end after the "a", and position would become a declaration of its own.
    QTest::newRow("apostrophe and semicolon inside a double-quoted string")
        << u"<p style='font-family:\"a&#39;;position:absolute\";color:red'>x</p>"_s
        << u"<p style=\"font-family:'a\\';position:absolute';color:red\">x</p>"_s;
    QTest::newRow("Bob's Font before another declaration")
        << u"<p style='font-family:\"Bob&#39;s Font\",serif;color:red'>x</p>"_s
        << u"<p style=\"font-family:'Bob\\'s Font',serif;color:red\">x</p>"_s;
    // A backslash at the end would escape whatever is written after it, such as the separator, so
    // the whole declaration is dropped.
    QTest::newRow("backslash at the end") << u"<p style=\"color:red;font-family:x\\\">x</p>"_s
                                          << u"<p style=\"color:red\">x</p>"_s;
    // Here the string can be kept: the last backslash goes and the string is closed. Left in, it
    // would escape the closing quote and keep the string open.
    QTest::newRow("backslash at the end of an open string")
        << u"<table style=\"font-family:'A\\\"><tr><td>x</td></tr></table>"_s
        << u"<table style=\"font-family:'A';text-align:left\"><tbody><tr><td>x</td></tr></tbody></table>"_s;
    // To a browser the quote makes the url invalid and it ends at the first ")". To the reader a
    // string opens there and runs to the quote after "x:", so everything from background on is one
    // value. As the two disagree, that value is not written.
    QTest::newRow("quote inside an unquoted url")
        << u"<p style=\"color:red;background:url(a'b);position:absolute;x:')\">x</p>"_s << u"<p style=\"color:red\">x</p>"_s;
    QTest::newRow("comment hiding a separator")
        << u"<p style=\"color:red;font-family:/*'*/;position:absolute;'\">x</p>"_s << u"<p style=\"color:red\">x</p>"_s;
    QTest::newRow("nothing the reader takes")
        << u"<p style=\":url(a'b);position:absolute;x:'\">x</p>"_s << u"<p>x</p>"_s;
    // "\75 " is the letter u, and the blank belongs to the escape, so a browser reads url(.
    // Looking for the plain letters "url(" would miss it.
    QTest::newRow("url spelled by an escape")
        << u"<p style=\"color:red;background:\\75 rl(a'b);position:absolute;x:')\">x</p>"_s << u"<p style=\"color:red\">x</p>"_s;
    QTest::newRow("escaped property name") << u"<p style=\"posit\\ion:absolute;color:red\">x</p>"_s
                                           << u"<p style=\"color:red\">x</p>"_s;
    QTest::newRow("line break inside a string")
        << u"<p style=\"color:red;content:'a&#10;;position:absolute;'\">x</p>"_s << u"<p style=\"color:red\">x</p>"_s;
    // The reader splits at the semicolon only, so "red}p{position:absolute" is one value of color.
    // Because of its braces it is dropped, and margin is kept.
    QTest::newRow("closing brace") << u"<p style=\"color:red}p{position:absolute;margin:0\">x</p>"_s
                                   << u"<p style=\"margin:0\">x</p>"_s;
    // One "!important" is taken off as importance; the second stays in the value, which then
    // cannot be written.
    QTest::newRow("importance left in the value") << u"<p style=\"color:red !important !important;margin:0\">x</p>"_s
                                                  << u"<p style=\"margin:0\">x</p>"_s;
}

void TestRenderMailHtml::stylesReadBackAsWritten()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    const QString out = normalizeMailHtml(input);
    QCOMPARE(out, expected);
    // Normalising its own output must change nothing; a value that read differently the second
    // time would show up here.
    QCOMPARE(normalizeMailHtml(out), out);
    const auto doc = html::parse(out);
    for (html::Element *e : doc->querySelectorAll(u"[style]")) {
        const QString style = e->attribute(u"style");
        QString again;
        QStringList properties;
        for (const mailcss::Declaration &d : mailcss::parseDeclarations(style)) {
            QVERIFY2(d.property != u"position", qPrintable(style));
            QVERIFY2(mailcss::appendDeclaration(again, d.property, d.value), qPrintable(style));
            properties << d.property;
        }
        // Writing the parsed declarations again must give the same text, so the spacing and
        // separators of the attribute are exactly those appendDeclaration() produces.
        QCOMPARE(again, style);
        // A browser finds the same properties there.
        QCOMPARE(cssDeclarationNames(style), properties);
    }
}

void TestRenderMailHtml::writableValues_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("writable");
    QTest::newRow("plain url") << u"url(cid:logo@x) no-repeat"_s << true;
    QTest::newRow("quoted url with blanks") << u"url( 'a b.png' )"_s << true;
    // An unquoted url cannot hold a blank between characters, while the quoted one in the row
    // above can.
    QTest::newRow("url of two words") << u"url(a b)"_s << false;
    QTest::newRow("url left open") << u"url(a.png"_s << false;
    // "\72" is the letter r and ends before "l", which is no hex digit, so the name is url and the
    // quote inside makes it invalid.
    QTest::newRow("escaped url name") << u"u\\72l(a'b)"_s << false;
    QTest::newRow("hex escape taking the blank after it") << u"\\75 rl(a'b)"_s << false;
    // The blank only ends the escape "\31", so the value is one name and not two parts. Removing
    // the blank would make "312" the escape.
    QTest::newRow("hex escape before a blank in a name") << u"\\31 2px"_s << true;
    QTest::newRow("escaped family name") << u"\\5fae\\8f6f\\96c5\\9ed1, sans-serif"_s << true;
    QTest::newRow("semicolon in a function") << u"url(data:image/png;base64,AA==)"_s << true;
    // The brackets are balanced, yet a semicolon in them is refused, unlike one inside url() in
    // the row above.
    QTest::newRow("semicolon in brackets") << u"[a;b]"_s << false;
    // The "]" comes where a ")" is due, so counting brackets without their kind would not be
    // enough.
    QTest::newRow("brackets crossed") << u"calc((1px + 2px]) "_s << false;
    QTest::newRow("function left open") << u"calc(1px+(2px)"_s << false;
}

void TestRenderMailHtml::writableValues()
{
    QFETCH(QString, value);
    QFETCH(bool, writable);
    QString text;
    QCOMPARE(mailcss::appendDeclaration(text, u"background", value), writable);
    if (writable) {
        // A second declaration is added after the written one. If the value left a string or
        // bracket open it would swallow color, and if it ended early there would be more than two.
        const mailcss::Declarations back = mailcss::parseDeclarations(text + u";color:red"_s);
        QCOMPARE(back.size(), 2);
        QCOMPARE(back[0].value, value.trimmed());
    }
}

// The second reader the checks above rely on finds what a browser finds where mailcss reads
// otherwise: the styles the normaliser wrote before it wrote through the checking writer.
void TestRenderMailHtml::browserReadingOfStyles_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QStringList>("names");
    // A browser reads "':'" as a complete string. The first semicolon then ends that piece, which
    // has no name, and position follows as a declaration.
    QTest::newRow("quote in a name") << u"':';position:absolute"_s << QStringList{u"position"_s};
    QTest::newRow("quote inside an unquoted url") << u"background:url(a'b);position:absolute;x:')"_s
                                                  << QStringList{u"background"_s, u"position"_s, u"x"_s};
    QTest::newRow("url spelled by an escape") << u"b:\\75 rl(a'b);position:absolute"_s << QStringList{u"b"_s, u"position"_s};
    QTest::newRow("comment") << u"font-family:/*'*/;position:absolute;'"_s << QStringList{u"font-family"_s, u"position"_s};
    // A line break ends a string that is still open, so the semicolon after it separates again and
    // position counts.
    QTest::newRow("line break ends a string") << u"content:'a\n;position:absolute;'"_s
                                              << QStringList{u"content"_s, u"position"_s};
    // Escapes in names are resolved and names are in lower case, so "G" is listed as "g".
    // Semicolons inside brackets, parentheses and strings do not separate.
    QTest::newRow("escaped name, blocks and strings") << u"posit\\ion:absolute;a:[b;c];d:'e;f';G:x(y;z)"_s
                                                      << QStringList{u"position"_s, u"a"_s, u"d"_s, u"g"_s};
}

void TestRenderMailHtml::browserReadingOfStyles()
{
    QFETCH(QString, style);
    QFETCH(QStringList, names);
    QCOMPARE(cssDeclarationNames(style), names);
}

void TestRenderMailHtml::placeholderIsTheGreyPixel()
{
    // One dimension is enough to get a placeholder instead of having the image removed.
    const QString out = normalizeMailHtml(u"<img data-blocked-src=\"https://a.example/b.png\" width=\"10\">"_s);
    const auto doc = html::parse(out);
    const html::Element *img = doc->body()->firstElementChild();
    QVERIFY(img);
    const QString src = img->attribute(u"src");
    QVERIFY(src.startsWith(u"data:image/png;base64,"));
    // The prefix checked above is 22 characters long; what follows it is the base64 text.
    const QImage pixel = QImage::fromData(QByteArray::fromBase64(src.sliced(22).toLatin1()), "PNG");
    // The size comes first, as a picture that failed to decode would have no pixel at (0, 0) to
    // read.
    QCOMPARE(pixel.size(), QSize(1, 1));
    QCOMPARE(QColor(pixel.pixel(0, 0)), QColor(238, 240, 243));
}

void TestRenderMailHtml::boundsHostileInput()
{
    // Elements past the limit are dropped; the start is kept.
    QString many;
    for (int i = 0; i < mailhtml::kMaxElements + 500; ++i)
        many += u"<b>x</b>"_s;
    const auto manyDoc = html::parse(normalizeMailHtml(many));
    const qsizetype bolds = manyDoc->querySelectorAll(u"b").size();
    // The limit may also count elements other than the b ones, so the test allows a difference of
    // fewer than ten instead of an exact number.
    QVERIFY(bolds > mailhtml::kMaxElements - 10);
    QVERIFY(bolds <= mailhtml::kMaxElements);
    // A head of more elements than that leaves the body whole.
    QString head = u"<head>"_s;
    for (int i = 0; i < mailhtml::kMaxElements + 500; ++i)
        head += u"<meta name=x>"_s;
    // Elements of the head must not use up what the body is allowed, or the paragraph would be
    // lost.
    QCOMPARE(normalizeMailHtml(head + u"</head><body><p>gövde</p>"_s), u"<p>gövde</p>"_s);

    // A length of more digits than a double holds is no length.
    QVERIFY(!mailcss::px(QString(400, u'9') + u"px"_s));
    QVERIFY(!mailcss::absoluteToPx(QString(400, u'9') + u"in"_s));
    // 400 nines exceed the largest double, about 1.8e308. As the width is no readable length, the
    // table is not treated as wide: the text stays as written, and neither 100% nor a maximum is
    // added.
    QCOMPARE(normalizeMailHtml(u"<table style=\"width:%1px\"><tr><td>x</td></tr></table>"_s.arg(QString(400, u'9'))),
             u"<table style=\"width:%1px;text-align:left\"><tbody><tr><td>x</td></tr></tbody></table>"_s.arg(QString(400, u'9')));

    // Only the start of an oversized input is read.
    const QString huge = u"<p>"_s + QString(mailhtml::kMaxInputLength, u'a') + u"</p><p id=late>z</p>"_s;
    const QString hugeOut = normalizeMailHtml(huge);
    // The input is cut inside the first paragraph's text, so the output can be slightly longer
    // than the bound; the 16 characters leave room for the closing tag.
    QVERIFY(hugeOut.size() <= mailhtml::kMaxInputLength + 16);
    QVERIFY(!hugeOut.contains(u"late"));

    // @media nested far deeper than the limit, and far more rules than the limit: bounded, and
    // the rules within the limits still apply.
    QString deep = u"<style>p{color:red}"_s;
    for (int i = 0; i < 5000; ++i)
        deep += u"@media screen{"_s;
    // The blue rule lies at the deepest level, past the limit on nesting, so red from before the
    // blocks must remain. The 5000 braces close the blocks again.
    deep += u"p{color:blue}"_s + QString(5000, u'}');
    // Three times the permitted number of rules follow. Their classes match no element, so they
    // fill the list without changing the paragraph.
    for (int i = 0; i < 3 * mailcss::kMaxRules; ++i)
        deep += u".c%1{margin:0}"_s.arg(i);
    deep += u"</style><p>x</p>"_s;
    QCOMPARE(normalizeMailHtml(deep), u"<p style=\"color:red\">x</p>"_s);
    QList<mailcss::Rule> rules;
    int order = 0;
    // The first 7 characters are the "<style>" tag, which is not part of the sheet.
    mailcss::parseSheet(deep.sliced(7), rules, order);
    QCOMPARE(rules.size(), mailcss::kMaxRules);
}

// The guiless form creates no GUI application, so the test runs without a display. The moc output
// has to be included here because the class with Q_OBJECT is declared in a source file.
QTEST_GUILESS_MAIN(TestRenderMailHtml)
#include "test_render_mail_html.moc"

void TestRenderMailHtml::inlinedPicturesDoNotCountTowardTheBound()
{
    // Two pictures prepareHtml inlined, together beyond the bound, and the mail's text after
    // them; a text of the mail that looks like the key of a set-aside value stays its own.
    const QString big = u"data:image/png;base64,"_s + QString(mailhtml::kMaxInputLength, u'A');
    // Another type, letter and length than the first picture, so values put back in the wrong
    // place would not compare equal.
    const QString other = u"data:image/gif;base64,"_s + QString(mailhtml::kMaxInputLength / 2, u'B');
    // The second src has blanks around "=" and single quotes, so setting values aside must not
    // depend on one way of writing the attribute. The third is the look-alike key and must come
    // back untouched.
    const QString mail = u"<style>p{color:red}</style><p>Merhaba</p><img src=\""_s + big + u"\" width=\"600\">"_s
                         + u"<img src = '"_s + other + u"'><img src=\"data:,aside-0\"><p id=\"late\">İmza</p>"_s;
    const auto doc = html::parse(normalizeMailHtml(mail));
    const std::vector<html::Element *> images = doc->querySelectorAll(u"img");
    QCOMPARE(images.size(), size_t(3));
    QCOMPARE(images[0]->attribute(u"src"), big);
    QCOMPARE(images[1]->attribute(u"src"), other);
    QCOMPARE(images[2]->attribute(u"src"), u"data:,aside-0"_s);
    const std::vector<html::Element *> late = doc->querySelectorAll(u"#late");
    QCOMPARE(late.size(), size_t(1));
    // The last paragraph lies beyond both pictures. That it has its colour shows that the text
    // after them was read and also went through the cascade.
    QCOMPARE(late[0]->attribute(u"style"), u"color:red"_s);
}

// A normalisation given up at any of its checks gives nothing, never a part of the body; one
// never stopped gives what the unstoppable form does. The mail has rules and more elements
// than a check covers, so the checks inside the rule and element passes are reached.
void TestRenderMailHtml::stoppedGivesNothingOrTheWhole()
{
    QString mail = u"<style>p{color:red} .a{margin:0} td b{font-weight:bold}</style><table><tr><td>"_s;
    // 1500 paragraphs with a b in each make 3000 elements, and the three rules of the sheet all
    // match some of them.
    for (int i = 0; i < 1500; ++i)
        mail += u"<p class=a style=\"padding:1px\"><b>%1</b></p>"_s.arg(i);
    mail += u"</td></tr></table>"_s;
    const QString whole = normalizeMailHtml(mail, 600);

    int checks = 0;
    // The callback only counts and never asks to stop. The result is an optional, so it is
    // compared with the whole output wrapped in one.
    QCOMPARE(normalizeMailHtml(mail, 600, [&checks] { ++checks; return false; }), std::optional<QString>(whole));
    QVERIFY2(checks > 7, qPrintable(QString::number(checks))); // the steps, three rules and the element passes
    // The count from the full run gives the range: the same mail and width reach the same checks,
    // so each of them is once the one that stops.
    for (int stopAt = 1; stopAt <= checks; ++stopAt) {
        int asked = 0;
        // With ">=" the answer stays "stop" if it were asked again, and the count would then pass
        // stopAt and fail the comparison below.
        const std::optional<QString> out = normalizeMailHtml(mail, 600, [&] { return ++asked >= stopAt; });
        QVERIFY2(!out, qPrintable(QString::number(stopAt)));
        QCOMPARE(asked, stopAt); // not asked again once it said stop
    }
}
