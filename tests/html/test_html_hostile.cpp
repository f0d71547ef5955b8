// Hostile markup against the HTML layer: what the serialiser writes never becomes live markup on
// a later parse.
#include "html/parser.h"
#include "html/serializer.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QString bodyHtml(const QString &source)
{
    return html::innerHtml(*html::parse(source)->body());
}

} // namespace

class TestHtmlHostile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rawTextStaysText_data();
    void rawTextStaysText();
};

// Markup inside raw-text elements is text to the first parse; whatever the serialiser writes
// must stay text to every later one (a document, a fragment, a style text set by code).
void TestHtmlHostile::rawTextStaysText_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("text"); // the text of the body after a second parse

    QTest::newRow("xmp") << u"<xmp><img src=x onerror=y><b>a</b></xmp>"_s << u"<img src=x onerror=y><b>a</b>"_s;
    QTest::newRow("plaintext to the end") << u"<p>a<plaintext></p><img src=x>"_s << u"a</p><img src=x>"_s;
    QTest::newRow("noembed") << u"<noembed><img src=x></noembed>b"_s << u"b"_s;
    QTest::newRow("noframes") << u"<noframes><meta http-equiv=refresh></noframes>b"_s << u"b"_s;
    QTest::newRow("iframe") << u"<iframe><form action=x></form></iframe>b"_s << u"b"_s;
    QTest::newRow("xmp in a table") << u"<table><tr><td><xmp></td><img src=x></xmp></table>"_s << u"</td><img src=x>"_s;
}

void TestHtmlHostile::rawTextStaysText()
{
    QFETCH(QString, source);
    QFETCH(QString, text);
    const QString once = bodyHtml(source);
    for (const QString &context : {u"body"_s, u"div"_s, u"td"_s}) {
        html::Element root(u"div"_s);
        root.appendChildren(html::parseFragment(once, context));
        QVERIFY2(root.querySelectorAll(u"img, b, meta, form").empty(), qPrintable(context + u": "_s + once));
        QCOMPARE(html::textContent(root), text);
    }
    const std::unique_ptr<html::Document> again = html::parse(once);
    QCOMPARE(html::outerHtml(*again->body()), u"<body>"_s + once + u"</body>"_s);

    // A style text set by code that would end its element early.
    html::Element style(u"style"_s);
    html::setTextContent(style, u"p{}</STYLE><img src=x>"_s);
    const std::unique_ptr<html::Document> styled = html::parse(html::outerHtml(style));
    QVERIFY(styled->querySelectorAll(u"img").empty());
    QCOMPARE(html::textContent(*styled->querySelector(u"style")), u"p{}<\\/STYLE><img src=x>"_s);
}

QTEST_GUILESS_MAIN(TestHtmlHostile)
#include "test_html_hostile.moc"
