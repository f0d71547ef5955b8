/*
 * Pins down how the HTML parser, the tree, the selectors and the serialiser work together. The
 * common path is markup into html::parse, a query or an edit on the tree, then a comparison with
 * the text of innerHtml or outerHtml, so a mismatch can come from the reading side or the writing
 * side. Selector tests share one constant fixture and parse it anew, which keeps them independent
 * of each other. The tests near the end use huge or very deep input and bound depth, node count or
 * length; the helper walks loop instead of recursing, so that they survive such trees themselves.
 */
#include "html/parser.h"
#include "html/selector.h"
#include "html/serializer.h"

#include <QTest>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// The tree builder adds html, head and body when the markup leaves them out, so a bare snippet
// still has a body whose content can be written.
QString bodyHtml(const QString &source)
{
    const auto doc = html::parse(source);
    return html::innerHtml(*doc->body());
}

// Counts edges from the root to the deepest node: a lone root gives 0, a root with one child 1.
// The walk goes down first children and climbs back through parents, taking depth up and down with
// it, so it needs no stack whatever the depth.
int treeDepth(const html::Node &root)
{
    int depth = 0;
    int deepest = 0;
    const html::Node *n = &root;
    while (n) {
        if (n->firstChild()) {
            n = n->firstChild();
            deepest = std::max(deepest, ++depth);
            continue;
        }
        // Climbs from a finished subtree until a node has a next sibling. The step to that sibling
        // leaves depth as it is; reaching the root ends the walk, and the root's own siblings are
        // not visited.
        while (n != &root && !n->nextSibling()) {
            n = n->parent();
            --depth;
        }
        n = n == &root ? nullptr : n->nextSibling();
    }
    return deepest;
}

// The root counts as well, so a node without children gives 1.
qsizetype nodeCount(const html::Node &root)
{
    qsizetype count = 0;
    for (const html::Node *n = &root; n; n = n->nextInOrder(&root))
        ++count;
    return count;
}

// Keeps the order and the repeats of its input, so a comparison also checks document order and
// that no element is reported twice. An element without an id shows up as an empty entry.
QStringList ids(const std::vector<html::Element *> &elements)
{
    QStringList out;
    for (const html::Element *e : elements)
        out << e->attribute(u"id");
    return out;
}

// One fixture for every selector case: nesting, siblings, classes and attributes in mixed case.
const QString kSelectorFixture = uR"(
<div id=d1 class="box main">
  <p id=p1 class="x">a <span id=s1>s</span></p>
  <p id=p2 title="t">b</p>
  <ul id=u1><li id=l1>1</li><li id=l2 class="x y">2</li><!-- c --><li id=l3>3</li></ul>
</div>
<div id=d2><section id=sec><p id=p3 class="X">c</p></section></div>
<P id=p4 data-k="v">d</P>
<div id=a1 class=a><div id=b1 class=b><div id=c1 class=c><span id=deep>z</span></div></div></div>
)"_s;

} // namespace

// Qt Test calls a slot once for each row that the slot of the same name with _data has added. A
// new table-driven test therefore needs both slots, with QFETCH names and types equal to the
// column names and types.
class TestHtmlDom : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void serialisesLikeBrowsers_data();
    void serialisesLikeBrowsers();
    void documentRoundTrip();
    void namesOfForeignAndUnknownElements();
    void textSpansPointAtTheSource();
    void treeEdits();
    void editErrorsLeaveTreeIntact();
    void fragments();
    void foreignElementsNamedLikeTableParts_data();
    void foreignElementsNamedLikeTableParts();
    void selectors_data();
    void selectors();
    void scopedQueriesSeeOutsideContext();
    void matchesElement();
    void unsupportedSelectorsThrow_data();
    void unsupportedSelectorsThrow();
    void deepNestingIsFlattenedNotLost_data();
    void deepNestingIsFlattenedNotLost();
    void ordinaryDeepMailIsKept();
    void quadraticMarkupStaysLinear();
    void deepTreesBuiltByCode();
    void oversizedInputIsCut();
};

void TestHtmlDom::serialisesLikeBrowsers_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("expected"); // the body's inner HTML

    // The <hr> closes the paragraph, so d and the input stand directly in the body. The </p> at
    // the end then finds no open paragraph and makes an empty one, which is the <p></p> in the
    // expected text.
    QTest::newRow("void elements have no end tag")
        << u"<p>a<br>b<img src=x.png alt=''>c<hr>d<input type=checkbox checked></p>"_s
        << u"<p>a<br>b<img src=\"x.png\" alt=\"\">c</p><hr>d<input type=\"checkbox\" checked=\"\"><p></p>"_s;
    // The second title differs only in case, so it is a duplicate and the first value stays.
    // data-z before data-a shows that attributes are not sorted.
    QTest::newRow("attribute order kept, values escaped")
        << u"<a title='say \"hi\" &amp; <go>' href=x data-z=1 data-a=2 TITLE=dup>t</a>"_s
        << u"<a title=\"say &quot;hi&quot; &amp; &lt;go&gt;\" href=\"x\" data-z=\"1\" data-a=\"2\">t</a>"_s;
    // U+00A0 is written back as a reference in text and in values alike, while a double quote is
    // escaped in values only.
    QTest::newRow("no-break space and markup characters in text")
        << u"<p title=\"a&nbsp;b\">c&nbsp;d &lt; e &gt; f &amp; \"q\"</p>"_s
        << u"<p title=\"a&nbsp;b\">c&nbsp;d &lt; e &gt; f &amp; \"q\"</p>"_s;
    // The content of these two is raw in both directions: &amp; is not decoded on reading, and <
    // and & are not escaped on writing. Escaping them would change the style sheet or the script.
    QTest::newRow("style and script text written as it is")
        << u"x<style>p > a { content: \"&amp;\" }</style><script>if (a < b && c) {}</script>"_s
        << u"x<style>p > a { content: \"&amp;\" }</style><script>if (a < b && c) {}</script>"_s;
    // References are not decoded inside xmp and plaintext, so the five characters &amp; are text
    // and come out as &amp;amp;. The text of the xmp starts with a line feed; as a parser drops
    // the first line feed after <pre>, the output has two to keep one.
    QTest::newRow("xmp and plaintext written as pre with escaped text")
        << u"<xmp>\n<b>&amp;</b></xmp><plaintext><img src=x>&amp;"_s
        << u"<pre>\n\n&lt;b&gt;&amp;amp;&lt;/b&gt;</pre><pre>&lt;img src=x&gt;&amp;amp;</pre>"_s;
    // The first three hold raw text, which the output leaves out. The noscript content is read as
    // elements, as in a parser with scripting off, and therefore stays.
    QTest::newRow("iframe, noembed, noframes without content; noscript parsed")
        << u"<iframe><b>&</b></iframe><noembed><i>x</i></noembed><noframes>1<2</noframes><noscript><b>y</b></noscript>"_s
        << u"<iframe></iframe><noembed></noembed><noframes></noframes><noscript><b>y</b></noscript>"_s;
    // A later parse leaves the MathML at <p> and reads the noembed as the HTML one.
    QTest::newRow("foreign elements of those names written the same way")
        << u"<math></p><noembed><frame>&lt;b&gt;</noembed><xmp>x</xmp></math>"_s
        << u"<math><p></p><noembed></noembed><pre>x</pre></math>"_s;
    // Here references are decoded but tags are not, so the textarea holds <b>& as text and has to
    // be escaped when written.
    QTest::newRow("textarea and title text escaped")
        << u"<textarea><b>&amp;</textarea><title>a<b</title>"_s
        << u"<textarea>&lt;b&gt;&amp;</textarea><title>a&lt;b</title>"_s;
    // The parser drops one line feed right after these start tags. Two in the source leave one in
    // the text, and the serialiser adds one again for the next parse; one in the source leaves
    // none, so y follows <pre> directly.
    QTest::newRow("leading line feed of pre kept")
        << u"<pre>\n\nx</pre><pre>\ny</pre><textarea>\n\nz</textarea><listing>\n\nw</listing>"_s
        << u"<pre>\n\nx</pre><pre>y</pre><textarea>\n\nz</textarea><listing>\n\nw</listing>"_s;
    QTest::newRow("implied table parts")
        << u"<table><tr><td>a<td>b</table>"_s << u"<table><tbody><tr><td>a</td><td>b</td></tr></tbody></table>"_s;
    // The parser lets an unknown end tag close the innermost unknown element.
    QTest::newRow("office tags kept by their source name")
        << u"<p>a<o:p>&nbsp;</o:p></p><v:shape id=s1><v:fill/></v:shape><X-Custom Data=1>y</X-Custom>"_s
        << u"<p>a<o:p>&nbsp;</o:p></p><v:shape id=\"s1\"><v:fill></v:fill><x-custom data=\"1\">y</x-custom></v:shape>"_s;
    // The tag and attribute names arrive in lower case and get their SVG spelling back. The slash
    // of <rect/> does close the element here, unlike on an HTML element.
    QTest::newRow("svg names and attributes in their case")
        << u"<svg viewbox='0 0 9 9'><clippath id=c><rect/></clippath><use xlink:href='#c'/><foreignobject><p>t</p></foreignobject></svg>"_s
        << u"<svg viewBox=\"0 0 9 9\"><clipPath id=\"c\"><rect></rect></clipPath><use xlink:href=\"#c\"></use><foreignObject><p>t</p></foreignObject></svg>"_s;
    QTest::newRow("mathml")
        << u"<math><mi>x</mi><mo>=</mo></math>"_s << u"<math><mi>x</mi><mo>=</mo></math>"_s;
    // The </b> closes the i inside it too; the i is then opened again for the 3, so the text keeps
    // its formatting without overlapping elements.
    QTest::newRow("comments and misnested formatting")
        << u"x<!--a--><b>1<i>2</b>3</i>"_s << u"x<!--a--><b>1<i>2</i></b><i>3</i>"_s;
    // The _s literal carries its length, so the NUL does reach the parser instead of ending the
    // string. It is dropped from the text, and so are the end tag without a start and the cell
    // outside a table, which leaves one run abc.
    QTest::newRow("nul and stray markup")
        << u"a\u0000b</x><td>c"_s << u"abc"_s;
    // Written as they stand, these names would come back as other attributes ("on<" from the
    // first, found by the normaliser's fuzzer).
    QTest::newRow("attribute names a parse would split left out")
        << u"<l/='</='</='>'on<p a\"b=1 c'd=2 e<f=3 id=k>x</p>"_s << u"<l>'on<p id=\"k\">x</p></l>"_s;
    // A parse drops the U+FEFF: the text would start with ">", which ends the comment at once.
    QTest::newRow("comment text that would end early left out")
        << u"a<!--\ufeff><style>--><!-- ok -->"_s << u"a<!----><!-- ok -->"_s;
}

void TestHtmlDom::serialisesLikeBrowsers()
{
    QFETCH(QString, source);
    QFETCH(QString, expected);
    QCOMPARE(bodyHtml(source), expected);
}

// What the serialiser writes parses back to the same tree.
void TestHtmlDom::documentRoundTrip()
{
    const QString sources[] = {
        u"<!DOCTYPE html><!--c--><html lang=tr><head><title>t</title></head><body><p>x</p></body></html>"_s,
        u"<pre>\n\nkod</pre><textarea>\n\nt</textarea><p title='&quot;&amp;'>&lt;&nbsp;</p>"_s,
        u"<svg><foreignObject><b>x</b></foreignObject></svg><o:p>y</o:p><table><td>z</table>"_s,
    };
    // Compares the second writing with the first, not with the source: the source may leave out
    // tags and quotes that the serialiser puts in.
    for (const QString &source : sources) {
        const QString once = html::outerHtml(*html::parse(source));
        QCOMPARE(html::outerHtml(*html::parse(once)), once);
    }
    // The loop would also pass if something were lost in the first round. This exact value shows
    // that the doctype, the comment before html and the lang attribute are kept.
    QCOMPARE(html::outerHtml(*html::parse(sources[0])),
             u"<!DOCTYPE html><!--c--><html lang=\"tr\"><head><title>t</title></head><body><p>x</p></body></html>"_s);
}

void TestHtmlDom::namesOfForeignAndUnknownElements()
{
    // One name of each kind: an unknown HTML name with a colon, which ends up in lower case, SVG
    // names in mixed case, and MathML. The prefix in O:P makes no namespace of its own; the
    // element is an HTML one.
    const auto doc = html::parse(u"<O:P>a</O:P><svg><clipPath/><feGaussianBlur/></svg><math><mi/></math>"_s);
    QStringList names;
    QList<html::Namespace> spaces;
    // The body itself is not among the results, which is why the list starts with o:p.
    for (html::Element *e : doc->body()->querySelectorAll(u"*")) {
        names << e->localName();
        spaces << e->ns();
    }
    QCOMPARE(names, (QStringList{u"o:p"_s, u"svg"_s, u"clipPath"_s, u"feGaussianBlur"_s, u"math"_s, u"mi"_s}));
    QCOMPARE(spaces, (QList<html::Namespace>{html::Namespace::Html, html::Namespace::Svg, html::Namespace::Svg,
                                             html::Namespace::Svg, html::Namespace::MathMl, html::Namespace::MathMl}));
    // Type selectors find them whatever the case.
    QCOMPARE(doc->querySelectorAll(u"CLIPPATH, svg > feGaussianBlur").size(), size_t(2));
}

void TestHtmlDom::textSpansPointAtTheSource()
{
    // Non-ASCII, a surrogate pair and character references before and inside the texts.
    const QString source = u"<p class=\"ş\">Merhaba &amp; <b>dünya 😀</b> sonu</p><!--ğ--><i>😀x&lt;</i>"_s;
    const auto doc = html::parse(source);
    QStringList raw;
    QStringList data;
    for (const html::Node *n = doc.get(); n; n = n->nextInOrder(nullptr)) {
        if (const html::Text *t = n->asText()) {
            QVERIFY(t->sourceSpan().isValid());
            // Offset and length count UTF-16 units of the source, as mid() takes them. The ş
            // counts as one unit and the emoji as two, so a span measured in bytes or in code
            // points would slip for the later texts.
            raw << source.mid(t->sourceSpan().offset, t->sourceSpan().length);
            data << t->data();
        }
    }
    // The spans cover the text as it was written: &amp; takes five units in the source but one in
    // data(), so the length of a span is not the length of the text.
    QCOMPARE(raw, (QStringList{u"Merhaba &amp; "_s, u"dünya 😀"_s, u" sonu"_s, u"😀x&lt;"_s}));
    QCOMPARE(data, (QStringList{u"Merhaba & "_s, u"dünya 😀"_s, u" sonu"_s, u"😀x<"_s}));
    // A text made by code has no place in any source, so callers have to check isValid() before
    // they use a span.
    QVERIFY(!html::Text(u"yeni"_s).sourceSpan().isValid());
}

void TestHtmlDom::treeEdits()
{
    const auto doc = html::parse(u"<div id=a><p id=p1>1</p><p id=p2>2</p><p id=p3>3</p></div>"_s);
    html::Element *div = doc->querySelector(u"#a");
    html::Element *p2 = doc->querySelector(u"#p2");

    // remove: the node comes out whole and owned by the caller.
    std::unique_ptr<html::Node> taken = p2->remove();
    // The unique_ptr is now the only owner: dropping it would destroy the paragraph, and the raw
    // pointer p2 would dangle.
    QVERIFY(!taken->parent());
    QCOMPARE(html::innerHtml(*div), u"<p id=\"p1\">1</p><p id=\"p3\">3</p>"_s);
    QCOMPARE(html::outerHtml(*taken), u"<p id=\"p2\">2</p>"_s);

    // insertBefore and appendChild put it back where asked.
    div->insertBefore(std::move(taken), div->firstChild());
    // Appended after p3 as a bare text node, so the later outputs end in son.
    div->appendChild(std::make_unique<html::Text>(u"son"_s));
    QCOMPARE(html::innerHtml(*div), u"<p id=\"p2\">2</p><p id=\"p1\">1</p><p id=\"p3\">3</p>son"_s);

    // replaceWith a node and with fragment nodes.
    html::Element *p1 = doc->querySelector(u"#p1");
    auto img = std::make_unique<html::Element>(u"IMG"_s);
    img->setAttribute(u"src"_s, u"a.png"_s);
    // The replaced node comes back to the caller, which keeps p1 alive as long as old exists. The
    // name IMG given above is written as img.
    std::unique_ptr<html::Node> old = p1->replaceWith(std::move(img));
    QCOMPARE(html::textContent(*old), u"1"_s);
    doc->querySelector(u"#p3")->replaceWith(html::parseFragment(u"<b>x</b>y<!--z-->"_s));
    QCOMPARE(html::innerHtml(*div), u"<p id=\"p2\">2</p><img src=\"a.png\"><b>x</b>y<!--z-->son"_s);

    // Attributes keep their first position when changed; names are case-insensitive.
    html::Element *p = doc->querySelector(u"p");
    // The first paragraph is now p2, which was moved to the front. It gets style, then a new value
    // for its id in the old place, then data-x at the end; once style is gone, id and data-x
    // remain in that order.
    p->setAttribute(u"style"_s, u"a"_s);
    p->setAttribute(u"ID"_s, u"yeni"_s);
    p->setAttribute(u"Data-X"_s, u"1"_s);
    QVERIFY(p->removeAttribute(u"STYLE"));
    QVERIFY(!p->removeAttribute(u"style"));
    QCOMPARE(html::outerHtml(*p), u"<p id=\"yeni\" data-x=\"1\">2</p>"_s);
    // A missing attribute gives a null string, an attribute without a value an empty one that is
    // not null. Setting a null QString must therefore store an empty value, or hidden would look
    // absent.
    QVERIFY(p->attribute(u"nope").isNull());
    p->setAttribute(u"hidden"_s, QString());
    QVERIFY(!p->attribute(u"hidden").isNull());

    // Text content, replaced and read.
    html::setTextContent(*p, u"<düz>"_s);
    QCOMPARE(html::outerHtml(*p), u"<p id=\"yeni\" data-x=\"1\" hidden=\"\">&lt;düz&gt;</p>"_s);
    // The texts are joined in document order: the paragraph, x from the b, y and son. The image
    // adds nothing and the comment z is left out.
    QCOMPARE(html::textContent(*div), u"<düz>xyson"_s);

    // Removing the results of one query, some inside others, in any order.
    const auto doc2 = html::parse(u"<div><span><b>1</b></span><b>2</b></div><b>3</b>"_s);
    std::vector<html::Element *> found = doc2->querySelectorAll(u"span, b");
    // Document order is the span, the b inside it, then the two other b elements. Reversed, the
    // span comes last and is added once more below. As remove() hands over ownership, calling it
    // on each pointer in turn would touch nodes already destroyed; removeAll has to cope with
    // nested and repeated entries.
    std::reverse(found.begin(), found.end());
    found.push_back(found.back()); // twice the same node
    html::removeAll(found);
    QCOMPARE(html::innerHtml(*doc2->body()), u"<div></div>"_s);
}

void TestHtmlDom::editErrorsLeaveTreeIntact()
{
    const auto doc = html::parse(u"<div><p><b>x</b></p></div>"_s);
    html::Element *p = doc->querySelector(u"p");
    html::Element *b = doc->querySelector(u"b");

    // A detached subtree cannot be put inside itself.
    std::unique_ptr<html::Node> detached = p->remove();
    // b lies inside the detached paragraph, so accepting this would make a ring of nodes that own
    // each other and hang on no document.
    QVERIFY_THROWS_EXCEPTION(std::logic_error, b->appendChild(std::move(detached)));
    // A reference node that is not a child, and a node still in a tree, are refused.
    const auto other = html::parse(u"<i>y</i>"_s);
    QVERIFY_THROWS_EXCEPTION(std::logic_error,
                             doc->body()->insertBefore(std::make_unique<html::Text>(u"t"_s), other->querySelector(u"i")));
    // The document is the top of its tree and has no parent to be taken out of.
    QVERIFY_THROWS_EXCEPTION(std::logic_error, doc->remove());
    // The div is empty because the paragraph was taken out above; the refused text must not have
    // been added to the body.
    QCOMPARE(html::innerHtml(*doc->body()), u"<div></div>"_s);
}

void TestHtmlDom::fragments()
{
    // Cells parse as cells only in a row.
    html::NodeList cells = html::parseFragment(u"<td>a</td><td>b</td>"_s, u"tr");
    // With tr as the context both cells survive as elements. The default context below ignores the
    // td tags, and the letters on both sides of </td> run together into one text node, ab.
    QCOMPARE(cells.size(), size_t(2));
    QCOMPARE(cells[0]->asElement()->localName(), u"td"_s);
    html::NodeList plain = html::parseFragment(u"<td>a</td>b"_s);
    QCOMPARE(plain.size(), size_t(1));
    QCOMPARE(html::textContent(*plain[0]), u"ab"_s);

    const auto doc = html::parse(u"<table><tr id=r><td>x</td></tr></table>"_s);
    // The row itself must serve as the context here; with the default one the cells would be lost
    // and only 12 would remain.
    html::setInnerHtml(*doc->querySelector(u"#r"), u"<td>1</td><td>2</td>"_s);
    QCOMPARE(html::innerHtml(*doc->querySelector(u"#r")), u"<td>1</td><td>2</td>"_s);
    QCOMPARE(html::parseFragment(QString()).size(), size_t(0));
}

// SVG or MathML elements named like HTML table, select or document elements confuse the tree
// builder's mode reset inside an integration point (it aborted the process on the first row); they
// are dropped with their content kept, in documents and fragments alike. Real SVG is untouched.
void TestHtmlDom::foreignElementsNamedLikeTableParts_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("fragment");
    QTest::addColumn<QString>("expected"); // the body's (or the fragment's) markup
    // The value expected from nestingFlattened(). It is checked for documents only, since a
    // fragment is a plain list of nodes without that flag.
    QTest::addColumn<bool>("changed");
    QTest::newRow("document whose markup is parsed again as a fragment")
        << u"<svg><html><foreignObject><e><table>"_s << false
        << u"<svg><foreignObject><e><table></table></e></foreignObject></svg>"_s << true;
    QTest::newRow("fragment closing the body, svg html")
        << u"<svg><html><foreignObject><table></table></body>"_s << true
        << u"<svg><foreignObject><table></table></foreignObject></svg>"_s << true;
    QTest::newRow("fragment, MathML head and template")
        << u"<math><head><mi><template></template>x</body>"_s << true
        << u"<math><mi><template></template>x</mi></math>"_s << true;
    // In a fragment <table> does not leave the svg, so table, tr and td become SVG elements and
    // are dropped while x stays. The same start in a document, in a row further down, closes the
    // svg and makes a real HTML table.
    QTest::newRow("fragment, no breakout from svg")
        << u"<svg><table><tr><td>x<foreignObject><select></select>y"_s << true
        << u"<svg>x<foreignObject><select></select>y</foreignObject></svg>"_s << true;
    QTest::newRow("svg row in a cell, select closed in it")
        << u"<table><tr><td><svg><tr><td><foreignObject><select></select>x</table>"_s << false
        << u"<table><tbody><tr><td><svg><foreignObject><select></select>x</foreignObject></svg></td></tr></tbody></table>"_s
        << true;
    // Inside a select <xmp> is ignored and does not start raw text, so what follows is still
    // markup: <th> closes the select and the <td> in the svg has to be found and dropped. Treating
    // the rest as xmp text would miss it.
    QTest::newRow("raw text tag ignored in a select hides nothing")
        << u"<table><select><p><xmp><th><svg><td>x"_s << false << u"<select></select><table><tbody><tr><th><svg>x</svg></th></tr></tbody></table>"_s << true;
    // The second <select> closes the first instead of nesting, so the svg after it stands in the
    // body.
    QTest::newRow("iframe ignored in a select")
        << u"<select><p><iframe><select><svg><td>x"_s << false << u"<select></select><svg>x</svg>"_s << true;
    QTest::newRow("select closed past an ignored tag")
        << u"<select><o></select><table><select><xmp><th><svg><td>x"_s << false << u"<select></select><select></select><table><tbody><tr><th><svg>x</svg></th></tr></tbody></table>"_s << true;
    // The </p> is ignored while the select is open, so the select stays open up to the <th>. Both
    // are moved in front of the table, as they cannot stand directly in it.
    QTest::newRow("end tag inside a select")
        << u"<table><p><select></p><xmp><th><svg><td>x"_s << false << u"<p><select></select></p><table><tbody><tr><th><svg>x</svg></th></tr></tbody></table>"_s << true;
    QTest::newRow("svg end tag with a blank closes nothing")
        << u"<svg></svg\n><select>x"_s << false << u"<svg>x</svg>"_s << true;
    // The text of the CDATA section is ><title with a blank at its end. No title element opens, so
    // the <td> after ]]> is a tag again and is dropped.
    QTest::newRow("CDATA in svg hides the tags in it")
        << u"<svg><![CDATA[><title ]]><td>x"_s << false << u"<svg>&gt;&lt;title x</svg>"_s << true;
    // malignmark directly in mi stays MathML, and so do the elements inside it. This style is thus
    // no raw text element: the tr and td in it are tags and are dropped, and the style keeps x.
    QTest::newRow("MathML glyph in a text integration point stays MathML")
        << u"<math><mi><malignmark><style><tr><td>x</math>y"_s << false
        << u"<math><mi><malignmark><style>x</style></malignmark></mi></math>y"_s << true;
    QTest::newRow("end of an ignored frameset closes no MathML")
        << u"x<frameset><math></frameset><frameset>y"_s << false << u"x<math>y</math>"_s << true;
    QTest::newRow("self-closing ones too") << u"<svg><td/><g/></svg>"_s << false << u"<svg><g></g></svg>"_s << true;
    QTest::newRow("table leaves svg in a document")
        << u"<svg><table><tr><td>x</table>"_s << false
        << u"<svg></svg><table><tbody><tr><td>x</td></tr></tbody></table>"_s << false;
    // The added tbody does not count as a change: the table is an HTML one inside foreignObject,
    // so no element is dropped.
    QTest::newRow("ordinary svg with html inside")
        << u"<svg><g><title>t</title><foreignObject><table><tr><td>c</td></tr></table></foreignObject></g></svg>"_s
        << false
        << u"<svg><g><title>t</title><foreignObject><table><tbody><tr><td>c</td></tr></tbody></table></foreignObject></g></svg>"_s
        << false;
}

void TestHtmlDom::foreignElementsNamedLikeTableParts()
{
    QFETCH(QString, source);
    QFETCH(bool, fragment);
    QFETCH(QString, expected);
    QFETCH(bool, changed);
    if (fragment) {
        // parseFragment returns a loose list of nodes; the document serves only as a parent whose
        // content can be written in one call.
        html::Document holder;
        holder.appendChildren(html::parseFragment(source));
        QCOMPARE(html::innerHtml(holder), expected);
        return;
    }
    const auto doc = html::parse(source);
    QCOMPARE(html::innerHtml(*doc->body()), expected);
    QCOMPARE(doc->nestingFlattened(), changed);
    // The markup written out reads back the same, as a document and as the body's content.
    QCOMPARE(html::innerHtml(*html::parse(html::outerHtml(*doc))->body()), expected);
    html::Document holder;
    // The content of the html element includes the head and body tags. A fragment parse ignores
    // these tags, so the result has to equal the body's content alone.
    holder.appendChildren(html::parseFragment(html::innerHtml(*doc->documentElement())));
    QCOMPARE(html::innerHtml(holder), expected);
}

void TestHtmlDom::selectors_data()
{
    QTest::addColumn<QString>("selector");
    QTest::addColumn<QStringList>("expected");

    // An empty expected list means a valid selector without a match; selectors that must be
    // refused have their own test, which expects an exception.
    auto row = [](const char *name, const QString &selector, const QStringList &expected) {
        QTest::newRow(name) << selector << expected;
    };
    row("type, any case, document order", u"p"_s, {u"p1"_s, u"p2"_s, u"p3"_s, u"p4"_s});
    row("type written upper case", u"P"_s, {u"p1"_s, u"p2"_s, u"p3"_s, u"p4"_s});
    row("universal under an id", u"#u1 *"_s, {u"l1"_s, u"l2"_s, u"l3"_s});
    row("class is case-sensitive", u".x"_s, {u"p1"_s, u"l2"_s});
    row("class upper case", u".X"_s, {u"p3"_s});
    row("id", u"#p2"_s, {u"p2"_s});
    row("id is case-sensitive", u"#P2"_s, {});
    row("compound of classes", u"li.x.y"_s, {u"l2"_s});
    row("compound missing a class", u"li.x.z"_s, {});
    row("compound of class and id", u"div.main#d1"_s, {u"d1"_s});
    row("attribute presence", u"[title]"_s, {u"p2"_s});
    row("attribute name any case", u"[TITLE]"_s, {u"p2"_s});
    row("attribute value", u"[data-k=v]"_s, {u"p4"_s});
    row("attribute quoted value", u"p[data-k='v']"_s, {u"p4"_s});
    row("attribute value is case-sensitive", u"[data-k=\"V\"]"_s, {});
    row("descendant", u"div p"_s, {u"p1"_s, u"p2"_s, u"p3"_s});
    // p3 is left out because its parent is the section, though a div stands above that; the
    // descendant row before this one finds it.
    row("child", u"div > p"_s, {u"p1"_s, u"p2"_s});
    row("child chain", u"div>section>p"_s, {u"p3"_s});
    row("adjacent sibling", u"p + p"_s, {u"p2"_s});
    row("adjacent skips text and comments", u"#l2 + li"_s, {u"l3"_s});
    row("adjacent of another type", u"p + ul"_s, {u"u1"_s});
    row("general sibling", u"#l1 ~ li"_s, {u"l2"_s, u"l3"_s});
    row("general sibling of a type", u"li ~ li"_s, {u"l2"_s, u"l3"_s});
    row("descendant of a compound", u"div.main p span"_s, {u"s1"_s});
    // The order is that of the fixture, not of the list: l2 stands between p2 and p3 although li.x
    // is written first.
    row("list in document order, once each", u"li.x, p"_s, {u"p1"_s, u"p2"_s, u"l2"_s, u"p3"_s, u"p4"_s});
    // p1 fits both parts of the list and must be reported once only.
    row("list with overlap", u"p, .x"_s, {u"p1"_s, u"p2"_s, u"l2"_s, u"p3"_s, u"p4"_s});
    // The nearest div above the span is not the child of .a, the one above it is.
    row("child then descendant needs the farther ancestor", u".a > div span"_s, {u"deep"_s});
    // The parent of c1 is b1, not a1, so the chain fails even though .a is an ancestor.
    row("no such chain", u".a > .c span"_s, {});
    // u1 comes after p1 among the children of d1. Within it l1 has no li before it, so l2 and l3
    // remain.
    row("sibling then descendant", u"#p1 ~ ul li + li"_s, {u"l2"_s, u"l3"_s});
    row("descendant then sibling", u"#d1 #l1 ~ #l3"_s, {u"l3"_s});
    row("white space around combinators", u" div \n>\tp , #sec "_s, {u"p1"_s, u"p2"_s, u"sec"_s});
}

void TestHtmlDom::selectors()
{
    QFETCH(QString, selector);
    QFETCH(QStringList, expected);
    const auto doc = html::parse(kSelectorFixture);
    QCOMPARE(ids(doc->querySelectorAll(selector)), expected);
    html::Element *first = doc->querySelector(selector);
    // For an empty list value(0) gives an empty string, which equals the one used when
    // querySelector returns null.
    QCOMPARE(first ? first->attribute(u"id") : QString(), expected.value(0));
}

void TestHtmlDom::scopedQueriesSeeOutsideContext()
{
    const auto doc = html::parse(kSelectorFixture);
    html::Element *d2 = doc->querySelector(u"#d2");
    // The div matched for "div p" is the scope itself, outside the results.
    QCOMPARE(ids(d2->querySelectorAll(u"div p")), QStringList{u"p3"_s});
    // The scope can serve as an ancestor in a selector but is never a result itself, and d2 has no
    // other div inside.
    QCOMPARE(ids(d2->querySelectorAll(u"div")), QStringList{});
    // Siblings before the scope count for its descendants' ancestors.
    html::Element *u1 = doc->querySelector(u"#u1");
    QCOMPARE(ids(u1->querySelectorAll(u"p ~ ul > li"_s)), (QStringList{u"l1"_s, u"l2"_s, u"l3"_s}));
    // Looking outside the scope does not loosen the match: u1 lies in d1, so its items have no
    // ancestor d2.
    QCOMPARE(ids(u1->querySelectorAll(u"#d2 li"_s)), QStringList{});
}

void TestHtmlDom::matchesElement()
{
    const auto doc = html::parse(kSelectorFixture);
    html::Element *p3 = doc->querySelector(u"#p3");
    QVERIFY(p3->matches(u"div section > p.X"));
    QVERIFY(p3->matches(u"span, #p3"));
    QVERIFY(!p3->matches(u"div > p"));
    // The match starts at l3 and works to the left: l1 is an earlier sibling, its parent is the
    // ul, and p2 stands right before that ul.
    QVERIFY(doc->querySelector(u"#l3")->matches(u"#p2 + ul > #l1 ~ li"));
    QVERIFY(!doc->querySelector(u"#l1")->matches(u"li + li"));
}

void TestHtmlDom::unsupportedSelectorsThrow_data()
{
    QTest::addColumn<QString>("selector");
    for (const QString &s : {u":hover"_s, u"a:hover"_s, u"p::before"_s, u"li:first-child"_s, u"p:not(.x)"_s,
                             u"svg|rect"_s, u"*|p"_s, u"[xlink|href]"_s, u"[a~=b]"_s, u"[a^=b]"_s, u"[a$=b]"_s,
                             u"[a*=b]"_s, u"[a|=b]"_s, u"[a=b i]"_s, u"[a=\"b]"_s, u"[a"_s, u"p["_s, u"[]"_s,
                             u"a\\.b"_s, u"#1a"_s, u".2x"_s, u"a..b"_s, u""_s, u"   "_s, u"p,"_s, u",p"_s,
                             u"p >"_s, u"> p"_s, u"p > > a"_s, u"p ! a"_s, u"p & a"_s, u"p#"_s, u"@media"_s})
        QTest::newRow(qPrintable(s.isEmpty() ? u"(empty)"_s : s)) << s;
}

void TestHtmlDom::unsupportedSelectorsThrow()
{
    QFETCH(QString, selector);
    const auto doc = html::parse(u"<p class=x>a</p>"_s);
    // The document has a paragraph because matches() below is called on it.
    QVERIFY_THROWS_EXCEPTION(html::SelectorError, doc->querySelectorAll(selector));
    QVERIFY_THROWS_EXCEPTION(html::SelectorError, doc->querySelector(u"p")->matches(selector));
}

void TestHtmlDom::deepNestingIsFlattenedNotLost_data()
{
    QTest::addColumn<QString>("unit"); // repeated; each repetition carries one "x"
    QTest::newRow("div") << u"<div>x"_s;
    QTest::newRow("list") << u"<ul><li>x"_s;
    QTest::newRow("bold") << u"<b>x"_s;
    QTest::newRow("italic bold") << u"<i><b>x"_s;
    QTest::newRow("table cell") << u"<table><tr><td>x"_s;
    QTest::newRow("unknown tags") << u"<o:p>x"_s;
    QTest::newRow("bold around blocks") << u"<b><div>x</b>"_s;
    QTest::newRow("svg") << u"<svg><g>x"_s;
    // The <p> leaves the svg, and the slash of <section/> closes nothing on an HTML element. Each
    // repetition therefore goes one section deeper, with the svg already closed again.
    QTest::newRow("svg then html") << u"<svg><p></p><section/>x"_s;
    // A second <select> closes the first, and <b> is ignored while one is open. So each pair of
    // repetitions opens one b, and 100,000 of them ask for 50,000 levels.
    QTest::newRow("select") << u"<select><b>x"_s;
}

// 100,000 levels of markup: the tree stays shallow, nothing overflows, every text survives.
void TestHtmlDom::deepNestingIsFlattenedNotLost()
{
    QFETCH(QString, unit);
    const int n = 100000;
    const QString source = unit.repeated(n);
    const auto doc = html::parse(source);
    QVERIFY(doc->nestingFlattened());
    // The measured depth starts at the document node and may exceed the parser's limit by up to 40
    // levels, so this is a ceiling and not an exact depth.
    QVERIFY2(treeDepth(*doc) <= html::kMaxNestingDepth + 40, qPrintable(QString::number(treeDepth(*doc))));
    // Each repetition carries one x, so the count shows that flattening has moved content and not
    // thrown it away.
    QCOMPARE(html::textContent(*doc).count(u'x'), qsizetype(n));
    QVERIFY(!html::outerHtml(*html::parse(html::innerHtml(*doc))).isEmpty());
}

// Nested tables of a real newsletter are far from the limits and keep their structure.
void TestHtmlDom::ordinaryDeepMailIsKept()
{
    QString source;
    for (int i = 0; i < 60; ++i)
        source += u"<table width=600><tr><td align=center><div><font face=Arial><b>"_s;
    source += u"iç"_s;
    const auto doc = html::parse(source);
    QVERIFY(!doc->nestingFlattened());
    QCOMPARE(doc->querySelectorAll(u"table").size(), size_t(60));
    QCOMPARE(doc->querySelectorAll(u"td > div > font > b").size(), size_t(60));
    // Each round adds seven levels: table, the implied tbody, tr, td, div, font and b. Sixty
    // rounds make 420, and html, body and the last text bring the depth to 423.
    QVERIFY(treeDepth(*doc) > 60 * 7);
}

// Markup that makes the tree builder re-open formatting elements without end, or repeat
// attributes by the thousand, gives a tree that grows linearly with the input.
void TestHtmlDom::quadraticMarkupStaysLinear()
{
    // The </p> closes the paragraph but leaves the b to be opened again in the next one. The ids
    // differ because a parser keeps no more than three identical entries in its list of open
    // formatting. Without a limit, round k would hold k b elements, about 200 million in total.
    QString reopened;
    for (int i = 0; i < 20000; ++i)
        reopened += u"<p><b id=%1>x</p>"_s.arg(i);
    const auto doc = html::parse(reopened);
    QVERIFY(doc->nestingFlattened());
    // Each round needs at least a p, a b and a text, 60,000 nodes together; the bound of 200,000
    // leaves room for some reopened elements but not for quadratic growth.
    QVERIFY2(nodeCount(*doc) < 10 * 20000, qPrintable(QString::number(nodeCount(*doc))));
    QCOMPARE(html::textContent(*doc).count(u'x'), qsizetype(20000));

    QString attributes = u"<p "_s;
    for (int i = 0; i < 50000; ++i)
        attributes += u"a%1=1 "_s.arg(i);
    attributes += u"title=last>t</p>"_s;
    const auto many = html::parse(attributes);
    html::Element *p = many->querySelector(u"p");
    // At most 200 of the 50,001 attributes may stay. The early ones are the ones kept, as a0
    // shows, and the text after the tag must still be read.
    QVERIFY(p && p->attributes().size() <= 200);
    QCOMPARE(p->attribute(u"a0"), u"1"_s);
    QCOMPARE(html::textContent(*p), u"t"_s);
}

// Trees built by code are not limited: every walk over them must still be iterative.
void TestHtmlDom::deepTreesBuiltByCode()
{
    auto doc = std::make_unique<html::Document>();
    html::Node *at = doc.get();
    const int n = 200000;
    for (int i = 0; i < n; ++i) {
        auto div = std::make_unique<html::Element>(u"div"_s);
        div->setAttribute(u"class"_s, i % 2 ? u"odd"_s : u"even"_s);
        // appendChild returns the node in its new place, so each div becomes the parent of the
        // next and the result is one chain without siblings.
        at = at->appendChild(std::move(div));
    }
    at->appendChild(std::make_unique<html::Text>(u"dip"_s));
    // Even numbers run from 0 to 199,998, which makes 100,000 divs, but the first one hangs on the
    // document and has no odd parent; 99,999 remain.
    QCOMPARE(doc->querySelectorAll(u".odd > .even").size(), size_t(n / 2 - 1));
    // There is no span, and no div has a sibling, so both parts must come out empty, and without
    // recursion or long backtracking over the chain.
    QCOMPARE(doc->querySelectorAll(u".even .odd .even .odd span, div > div + div").size(), size_t(0));
    QVERIFY(at->asElement()->matches(u".even .odd"));
    QCOMPARE(html::textContent(*doc), u"dip"_s);
    // An even div takes 18 + 6 characters and an odd one 17 + 6, so 100,000 pairs of 47 and the
    // three letters of dip make 4,700,003.
    QCOMPARE(html::innerHtml(*doc).size(), qsizetype(n / 2 * (24 + 23) + 3)); // <div class="even"></div> …
    doc.reset(); // destruction too
}

void TestHtmlDom::oversizedInputIsCut()
{
    // Longer than the limit: only its start is read, and the cut never splits a surrogate pair.
    const QString big = u"<p>"_s + u"a"_s.repeated(html::kMaxInputLength - 4) + u"😀😀"_s;
    // The <p> and the letters fill the limit but for one unit, so a plain cut would keep only the
    // first half of the first emoji. The cut has to fall before it, which leaves exactly the
    // kMaxInputLength - 4 letters.
    const auto doc = html::parse(big);
    QVERIFY(doc->inputTruncated());
    const QString text = html::textContent(*doc);
    QCOMPARE(text.size(), html::kMaxInputLength - 4);
    QVERIFY(!text.back().isHighSurrogate());

    // Too many nodes: cut too, before the node that would go over.
    const auto many = html::parse(u"<p>x"_s.repeated(400000));
    QVERIFY(many->inputTruncated());
    const qsizetype paragraphs = qsizetype(many->querySelectorAll(u"p").size());
    // Each repetition makes a paragraph and a text, 800,000 nodes in total. The range shows that a
    // large part was read and the rest was cut, without fixing the exact limit here.
    QVERIFY(paragraphs > 200000 && paragraphs < 400000);

    // The counter-check: the same markup in an ordinary amount must not be reported as cut.
    QVERIFY(!html::parse(u"<p>x"_s.repeated(1000))->inputTruncated());
}

QTEST_GUILESS_MAIN(TestHtmlDom)
#include "test_html_dom.moc"
