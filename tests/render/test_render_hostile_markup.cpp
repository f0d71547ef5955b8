// Hostile mail against the normaliser: style sheets that hold elements (nested, inside MathML and
// SVG), scripts and handlers, raw text holding markup. Checked for the exact output, so the
// sanitizer build also sees every element touched after the sheets went.
#include "render/mail_html_normalizer.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestRenderHostileMarkup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void normalises_data();
    void normalises();
};

void TestRenderHostileMarkup::normalises_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    QTest::newRow("style sheets nested in math")
        << u"<math><style><style>p{color:red}</style><mi bgcolor=blue>y</mi></style></math><p>x</p>"_s
        << u"<math></math><p style=\"color:red\">x</p>"_s;
    QTest::newRow("svg style holding an element with hints")
        << u"<svg><style>td{color:red}<rect bgcolor=x width=500></rect></style></svg><table><tr><td>x</td></tr></table>"_s
        << u"<svg></svg><table style=\"text-align:left\"><tbody><tr><td style=\"color:red\">x</td></tr></tbody></table>"_s;
    QTest::newRow("scripts and handlers")
        << u"<p onclick=x ONMOUSEOVER=y>a</p><script>alert(1)</script><img src=a.png onerror=z><svg><script>b</script></svg>"_s
        << u"<p>a</p><img src=\"a.png\"><svg></svg>"_s;
    // The parser's source of the start tag began at the ignored "</>": the name read from it held
    // the handler, which a browser's reading of the output took as an attribute.
    QTest::newRow("handler behind an ignored end tag") << u"</><e onload=x><p on;position:absolute=1>a</p>"_s
                                                       << u"<e><p>a</p></e>"_s;
    // The HTML p inside SVG ends the SVG on a second reading, where the title holds raw text:
    // the comment's "-->" would come too late and its text would be a handler.
    QTest::newRow("comment whose text becomes markup") << u"<svg></p><title><!--</title><n onload=x-->a"_s
                                                       << u"<svg><p></p><title>a</title></svg>"_s;
    QTest::newRow("colour attributes that would add declarations")
        << u"<body text=\"red;position:fixed\"><p bgcolor=\"red;position:absolute;top:0\">a</p><td bgcolor=\"x'\">b</td>"
           u"<p bgcolor=blue>c</p></body>"_s
        << u"<p bgcolor=\"red;position:absolute;top:0\">a</p>b<p bgcolor=\"blue\" style=\"background-color:blue\">c</p>"_s;
    QTest::newRow("raw text holding markup")
        << u"<xmp><img src=x></xmp><noembed><img src=y></noembed><noframes><b>z</b></noframes><plaintext><i>w</i>"_s
        << u"<pre>&lt;img src=x&gt;</pre><noembed></noembed><noframes></noframes><pre>&lt;i&gt;w&lt;/i&gt;</pre>"_s;
}

void TestRenderHostileMarkup::normalises()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(normalizeMailHtml(input), expected);
}

QTEST_GUILESS_MAIN(TestRenderHostileMarkup)
#include "test_render_hostile_markup.moc"
