// Clipboard HTML into the body's inserts: a table of what office documents, web pages, mail
// bodies, plain text and images paste as, and the hostile shapes (scripts, frames, deep nesting).

#include "compose_rig.h"
#include "ui/compose/html_paste.h"
#include "ui/compose/mail_output.h"

#include <QTest>

// Runs clipboard HTML through htmlToPasteDelta and compares the result with a compact text form.
// Nearly every case is a row of one table, which converts() checks by turning the Delta into text
// with deltaText. Two more tests build their HTML by repetition, because their depth can't be
// written out as a row, and look at the Delta directly or through documentToPlainText. No test
// keeps state for another.
class TestComposePaste : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void converts_data();
    void converts();
    void deepNestingStaysOnTheHeap();
    void deepListsStopAtIndentEight();
};

// In the expected text ¶ is a newline insert, and brackets hold the attributes of the insert just
// before them, with keys in alphabetical order. So "a¶[list=bullet]" is a plain "a" whose line is
// a bullet item. A last line without line formats gets no ¶, which lets the paste join the line at
// the caret.
void TestComposePaste::converts_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");
    // The values must be streamed in the order of the addColumn calls: html, then expected.
    const auto row = [](const char *name, const QString &html, const QString &expected) { QTest::newRow(name) << html << expected; };

    // Lines and blank lines.
    row("one paragraph joins the line", QStringLiteral("<p>Merhaba</p>"), QStringLiteral("Merhaba"));
    // The second ¶ is the paragraph's bottom margin turned into an empty line. A div has no such
    // margin, so the next row has one ¶.
    row("two paragraphs, a blank line", QStringLiteral("<p>a</p><p>b</p>"), QStringLiteral("a¶¶b"));
    row("two divs, consecutive lines", QStringLiteral("<div>a</div><div>b</div>"), QStringLiteral("a¶b"));
    row("one br", QStringLiteral("a<br>b"), QStringLiteral("a¶b"));
    row("two br", QStringLiteral("a<br><br>b"), QStringLiteral("a¶¶b"));
    row("hr makes a gap", QStringLiteral("a<hr>b"), QStringLiteral("a¶¶b"));
    // Blanks at the start of the line are dropped, while a run inside or at the end shrinks to one
    // space.
    row("white space folds", QStringLiteral("<p>  a \n\t b&nbsp;c </p>"), QStringLiteral("a b c "));
    row("pre keeps spaces and empty lines", QStringLiteral("<pre>a  b\n\nc</pre>"), QStringLiteral("a  b¶¶c"));
    // Text without tags still follows the HTML rules, so its line end folds to a space.
    row("plain text", QStringLiteral("Satır bir\r\nSatır iki"), QStringLiteral("Satır bir Satır iki"));

    // Blocks.
    row("bullet list", QStringLiteral("<ul><li>a</li><li>b</li></ul>"), QStringLiteral("a¶[list=bullet]b¶[list=bullet]"));
    // The inner item takes the kind of its nearest list. Indent counts the lists around that one,
    // and the top level carries no indent key.
    row("ordered list inside a bullet item", QStringLiteral("<ul><li>a<ol><li>b</li></ol></li></ul>"),
        QStringLiteral("a¶[list=bullet]b¶[indent=1;list=ordered]"));
    row("li outside a list", QStringLiteral("<li>a</li>"), QStringLiteral("a"));
    // Headings stop at level 3, so deeper ones are stored as 3.
    row("h4 is a level 3 heading", QStringLiteral("<h4>T</h4>"), QStringLiteral("T¶[header=3]"));
    row("heading then paragraph", QStringLiteral("<h1>T</h1><p>x</p>"), QStringLiteral("T¶[header=1]¶x"));
    // Values match in any letter case. Left is the default and is not stored, so d needs no
    // closing ¶. The gap stands after the p only: neither div nor center has a bottom margin.
    row("alignment by style, attribute and center", QStringLiteral("<p style='text-align:RIGHT'>a</p><div align=center>b</div><center>c</center><p style='text-align:left'>d</p>"),
        QStringLiteral("a¶[align=right]¶b¶[align=center]c¶[align=center]d"));
    row("quote", QStringLiteral("<blockquote>q</blockquote>x"), QStringLiteral("q¶[blockquote]¶x"));

    // Office paragraphs.
    row("Mso paragraphs have no gap", QStringLiteral("<p class=MsoNormal>a</p><p class=MsoNormal>b</p>"), QStringLiteral("a¶b"));
    // The third of four shorthand values is the bottom margin. 12pt there keeps the gap, while the
    // zeros around it have no say.
    row("margin shorthand 0 0 12pt 0 keeps the gap", QStringLiteral("<p style='margin:0 0 12pt 0'>a</p><p>b</p>"), QStringLiteral("a¶¶b"));
    // The gap depends on the paragraph before it: b still has its default margin, yet no empty
    // line appears.
    row("bottom margin 0px drops the gap", QStringLiteral("<p style='margin-bottom:0px'>a</p><p>b</p>"), QStringLiteral("a¶b"));
    // Without margins this would be three lines, the middle one holding a single hard blank. It
    // comes out as a truly empty line.
    row("spacer paragraph between Mso paragraphs", QStringLiteral("<p class=MsoNormal>a</p><p class=MsoNormal>&nbsp;</p><p class=MsoNormal>b</p>"),
        QStringLiteral("a¶¶b"));
    // Only what lies between the fragment markers is pasted, so both outer words vanish. The o:p
    // paragraph still yields its empty line, and the unknown mso- property doesn't disturb the
    // colour next to it.
    row("word document with fragment markers",
        QStringLiteral("<html xmlns:o=\"urn:schemas-microsoft-com:office:office\"><head><style>p.MsoNormal{margin:0}</style></head>"
                       "<body lang=TR>Dışarıda<!--StartFragment--><p class=MsoNormal><b>Sayın</b> müşterimiz,<o:p></o:p></p>"
                       "<p class=MsoNormal><o:p>&nbsp;</o:p></p><p class=MsoNormal><span style='color:#C00000;mso-themecolor:accent2'>Önemli</span>"
                       " not<o:p></o:p></p><!--EndFragment-->Dışarıda</body></html>"),
        QStringLiteral("Sayın[bold] müşterimiz,¶¶Önemli[color=#FFC00000] not"));
    // The element goes with its text, not just its tag.
    row("office namespaced elements are dropped", QStringLiteral("<p>a<w:sdt>gizli</w:sdt>b</p>"), QStringLiteral("ab"));

    // Tables.
    row("cells by tabs, rows by lines", QStringLiteral("<table><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>"),
        QStringLiteral("a\tb¶c\td"));

    // Inline formatting.
    row("tags", QStringLiteral("<b>b</b><i>i</i><u>u</u><s>s</s>"), QStringLiteral("b[bold]i[italic]u[underline]s[strike]"));
    row("weight 600 is bold", QStringLiteral("<span style='font-weight:600'>x</span>"), QStringLiteral("x[bold]"));
    // An explicit weight beats the tag: 600 counts as bold and 500 as not bold. The next row shows
    // the same for bold inherited from a parent.
    row("weight 500 on b removes it", QStringLiteral("<b style='font-weight:500'>x</b>"), QStringLiteral("x"));
    row("weight 500 inside b removes it", QStringLiteral("<b>a<span style='font-weight:500'>x</span></b>"), QStringLiteral("a[bold]x"));
    // One property may hold several decorations, and the !important mark is removed in any letter
    // case before they are read.
    row("decoration and !important", QStringLiteral("<span style='text-decoration: underline line-through !IMPORTANT'>x</span>"),
        QStringLiteral("x[strike;underline]"));
    row("web link", QStringLiteral("<a href=' https://ornek.com/a?b=1 '>x</a>"), QStringLiteral("x[link=https://ornek.com/a?b=1]"));
    // The scheme is matched in any letter case but stored as written. Blanks around an address are
    // trimmed, as in the row above.
    row("mailto link", QStringLiteral("<a href='MAILTO:ali@ornek.com'>x</a>"), QStringLiteral("x[link=MAILTO:ali@ornek.com]"));
    row("script link keeps its text", QStringLiteral("<a href='javascript:alert(1)'>x</a>"), QStringLiteral("x"));
    row("relative link keeps its text", QStringLiteral("<a href='/yol'>x</a>"), QStringLiteral("x"));

    // Colours.
    row("grey 79 text dropped", QStringLiteral("<span style='color:rgb(79,79,79)'>x</span>"), QStringLiteral("x"));
    // Greys near black or white are taken for ordinary text colour and dropped, so the text
    // follows the body's own. These four rows pin both edges: 80 (0x50) and 200 (0xC8) are the
    // last values kept.
    row("grey 80 text stays", QStringLiteral("<span style='color:rgb(80,80,80)'>x</span>"), QStringLiteral("x[color=#FF505050]"));
    row("grey 200 text stays", QStringLiteral("<span style='color:#c8c8c8'>x</span>"), QStringLiteral("x[color=#FFC8C8C8]"));
    row("grey 201 text dropped", QStringLiteral("<span style='color:#c9c9c9'>x</span>"), QStringLiteral("x"));
    // Backgrounds have another edge than text: 225 (0xE1) is kept and 226 dropped.
    row("grey 225 background stays", QStringLiteral("<span style='background:#e1e1e1'>x</span>"), QStringLiteral("x[background=#FFE1E1E1]"));
    row("grey 226 background dropped", QStringLiteral("<span style='background-color:#e2e2e2'>x</span>"), QStringLiteral("x"));
    row("white and black backgrounds dropped", QStringLiteral("<span style='background:white'>a</span><span style='background:#000'>b</span>"),
        QStringLiteral("ab"));
    row("yellow background stays", QStringLiteral("<span style='background:yellow'>x</span>"), QStringLiteral("x[background=#FFFFFF00]"));
    // Colours too transparent are ignored: 0.4 is out and 0.5 is in. A colour that counts is
    // stored opaque, so the blue two rows below has alpha FF.
    row("alpha 0.4 is no colour", QStringLiteral("<span style='color:rgba(255,0,0,0.4)'>x</span>"), QStringLiteral("x"));
    row("alpha 40% is no colour", QStringLiteral("<span style='color:rgba(255 0 0 / 40%)'>x</span>"), QStringLiteral("x"));
    row("alpha 0.5 counts", QStringLiteral("<span style='color:rgba(0,0,255,0.5)'>x</span>"), QStringLiteral("x[color=#FF0000FF]"));
    row("component 300 reads as 255", QStringLiteral("<span style='color:rgb(300,0,0)'>x</span>"), QStringLiteral("x[color=#FFFF0000]"));
    row("three digits double", QStringLiteral("<span style='color:#f80'>x</span>"), QStringLiteral("x[color=#FFFF8800]"));
    row("font colour attribute", QStringLiteral("<font color=teal>x</font>"), QStringLiteral("x[color=#FF008080]"));
    // Dropping the black must also stop the inherited red, or b would turn red.
    row("neutral colour inside a coloured one removes it", QStringLiteral("<span style='color:red'>a<span style='color:black'>b</span></span>"),
        QStringLiteral("a[color=#FFFF0000]b"));

    // Left out.
    row("hidden content", QStringLiteral("<p>a<span style='display:none'>x</span><span hidden>y</span><span style='visibility: hidden'>z</span>b</p>"),
        QStringLiteral("ab"));
    row("image in text", QStringLiteral("<p>a<img src='https://uzak/resim.png'>b</p>"), QStringLiteral("ab"));
    // An empty result, with not even a newline left behind for the images.
    row("only images paste nothing", QStringLiteral("<img src='https://uzak/a.png'><picture><img src='b.png'></picture>"), QString());
    // The closing form holds nothing that can be pasted, so it must not add a line after "ab"
    // either.
    row("scripts, styles, forms, frames and media",
        QStringLiteral("<p>a<script>x()</script><style>p{}</style><iframe src='https://uzak'>f</iframe><object>o</object>"
                       "<input value=v><select><option>s</select><textarea>t</textarea><button>g</button>"
                       "<svg><text>s</text></svg><video>v</video>b</p><form><input value=v></form>"),
        QStringLiteral("ab"));

    // Whole pages and mails.
    row("web page",
        QStringLiteral("<!doctype html><html><head><title>Sayfa</title><script>alert(1)</script></head><body>"
                       "<nav><a href='/x'>Ana sayfa</a></nav><h1>Başlık</h1><p onclick='x()'>Metin <a href='https://ornek.com' "
                       "onmouseover='y()'>bağlantı</a></p><form><input value=gizli><button>Gönder</button></form></body></html>"),
        QStringLiteral("Ana sayfa¶Başlık¶[header=1]¶Metin bağlantı[link=https://ornek.com]"));
    // A div holding only a br is one empty line, not two. The quote's margin shorthand has a zero
    // bottom, so no gap follows it.
    row("mail body",
        QStringLiteral("<div dir='ltr'>Merhaba,<div><br></div><div>Toplantı <font color='#ff0000'>yarın</font>.</div>"
                       "<blockquote class='gmail_quote' style='margin:0 0 0 .8ex'>Önceki</blockquote></div>"),
        QStringLiteral("Merhaba,¶¶Toplantı yarın[color=#FFFF0000].¶Önceki¶[blockquote]"));
    row("empty", QStringLiteral("   "), QString());
}

void TestComposePaste::converts()
{
    QFETCH(QString, html);
    QFETCH(QString, expected);
    QCOMPARE(deltaText(htmlToPasteDelta(html)), expected);
}

void TestComposePaste::deepNestingStaysOnTheHeap()
{
    // Far deeper than a recursive walk survives on a small stack; the parser flattens beyond its
    // limit, the text stays.
    const int depth = 20000;
    // Each repeat opens two elements, 40000 in all, and the closing half lists them in reverse so
    // the nesting is balanced.
    const QString html = QStringLiteral("<div><span>").repeated(depth) + QStringLiteral("tam") + QStringLiteral("</span></div>").repeated(depth);
    const Delta ops = htmlToPasteDelta(html);
    QCOMPARE(documentToPlainText(ops), QStringLiteral("tam"));
}

void TestComposePaste::deepListsStopAtIndentEight()
{
    // Ten nested lists would give indents 0 to 9. Each item adds two inserts, its "x" and the
    // newline with the list attributes, which the positions below rely on.
    const QString html = QStringLiteral("<ul><li>x").repeated(10) + QStringLiteral("</li></ul>").repeated(10);
    const Delta ops = htmlToPasteDelta(html);
    // The tenth item would be at 9 and is held at 8.
    QCOMPARE(ops.last().attributes.value(delta::indent()).toInt(), 8);
    QCOMPARE(ops.at(ops.size() - 3).attributes.value(delta::indent()).toInt(), 8); // the ninth item too
    // Position 1 is the first item's newline. toInt() would give 0 for a missing key as well as
    // for a stored 0, so this compares with an invalid QVariant to prove that the key is absent.
    QCOMPARE(ops.at(1).attributes.value(delta::indent()), QVariant());
}

QTEST_MAIN(TestComposePaste)
#include "test_ui_compose_paste.moc"
