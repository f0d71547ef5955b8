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
