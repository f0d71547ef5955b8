// The sanitiser of the user's own signature HTML: a table of hostile signatures (what each comes
// out as), the invariants every output keeps when parsed again, and sanitising twice.
#include "signature/signature_sanitize.h"
#include "support/signature_invariants.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The fields are plain pointers to string literals, filled by position: name, input, output. The
// test reads the two texts as UTF-8.
struct Case {
    const char *name;
    const char *input;
    // Null and "" differ here: "" demands that nothing at all comes out, as for the lone script,
    // while null skips the comparison and leaves the later checks in force.
    const char *output; // null: only the invariants are checked
};

// An expected output has to be a fixed point, because the test sanitises it once more. That is why
// a scoped rule such as .tolvi-imza p{color:red} must come out with one wrapper class and not gain
// a second on the next pass. Attribute order, quotes and spacing count too, since the texts are
// compared whole. Rows may be moved or added freely: the index is worked out from the table at run
// time.
const Case kCases[] = {
    // Scripts and handlers.
    {"event handlers", "<p ONCLICK=\"x()\" onmouseover=y OnFocus=z>Metin</p>", "<p>Metin</p>"},
    {"script only", "<script>alert(1)</script>", ""},
    {"script among text", "a<script>alert(1)</script>b", "ab"},
    {"white space only", "  \r\n\t ", ""},
    // Link schemes, read after taking out white space and control characters.
    {"tab entity inside scheme", "<a href=\"java&#x09;script:alert(1)\">x</a>", "<a href=\"#\">x</a>"},
    {"line feed entity inside scheme", "<a href=\"jav&#x0A;ascript:alert(1)\">x</a>", "<a href=\"#\">x</a>"},
    {"blanks and capitals", "<a href=\"   JaVaScRiPt:alert(1)\">x</a>", "<a href=\"#\">x</a>"},
    {"control character first", "<a href=\"&#x01;javascript:alert(1)\">x</a>", "<a href=\"#\">x</a>"},
    {"zero-width inside", "<a href=\"java&#x200B;script:alert(1)\">x</a>", "<a href=\"#\">x</a>"},
    {"vbscript", "<a href=\"vbscript:msgbox(1)\">x</a>", "<a href=\"#\">x</a>"},
    {"data html", "<a href=\"data:text/html,<script>alert(1)</script>\">x</a>", "<a href=\"#\">x</a>"},
    {"other scheme", "<a href=\"file:///etc/passwd\">x</a>", "<a href=\"#\">x</a>"},
    {"web link kept", "<a href=\"https://ornek.com.tr/a?b=1&amp;c=2\" target=\"_self\">x</a>",
     "<a href=\"https://ornek.com.tr/a?b=1&amp;c=2\" target=\"_blank\">x</a>"},
    {"mail and phone kept", "<a href=\"mailto:a@b.c\">m</a><a href=\"tel:+90332\">t</a>",
     "<a href=\"mailto:a@b.c\">m</a><a href=\"tel:+90332\">t</a>"},
    {"relative kept", "<a href=\"#ust\">u</a>", "<a href=\"#ust\">u</a>"},
    // Images.
    {"png data image kept", "<img src=\"data:image/png;base64,iVBORw0KGgo=\" width=\"40\" alt=\"\">",
     "<img src=\"data:image/png;base64,iVBORw0KGgo=\" width=\"40\" alt=\"\">"},
    {"svg data image loses its source", "<img src=\"data:image/svg+xml;base64,PHN2Zz4=\" alt=\"a\">", "<img alt=\"a\">"},
    {"script image source", "<img src=\"javascript:alert(1)\" onerror=\"alert(1)\">", "<img>"},
    {"srcset and background", "<img src=\"https://a/b.png\" srcset=\"x 1x\"><td background=\"javascript:x\">",
     "<img src=\"https://a/b.png\">"},
    // SVG and MathML go whole.
    {"svg set", "<svg><set attributeName=\"onmouseover\" to=\"alert(1)\"/></svg><p>a</p>", "<p>a</p>"},
    {"svg animate href", "<svg><a><animate attributeName=\"href\" values=\"javascript:alert(1)\"/><text>x</text></a></svg>",
     ""},
    {"math mglyph style", "<math><mtext><table><mglyph><style><img src=x onerror=alert(1)>", nullptr},
    {"form math mutation", "<form><math><mtext></form><form><mglyph><style></math><img src onerror=alert(1)>", nullptr},
    // Frames, forms and what loads or redirects.
    {"iframe srcdoc", "<iframe srcdoc=\"&lt;script&gt;alert(1)&lt;/script&gt;\"></iframe>x", "x"},
    {"srcdoc on a div", "<div srcdoc=\"x\" formaction=\"y\">a</div>", "<div>a</div>"},
    {"formaction", "<button formaction=\"javascript:alert(1)\">b</button><input formaction=x>c", "c"},
    {"form action", "<form action=\"javascript:alert(1)\"><p>a</p></form>b", "b"},
    {"meta refresh", "<meta http-equiv=\"refresh\" content=\"0;url=https://kotu.example/\">x", "x"},
    {"base", "<base href=\"https://kotu.example/\"><a href=\"a\">x</a>", "<a href=\"a\">x</a>"},
    {"object and embed", "<object data=\"x.swf\"><embed src=\"x.swf\"></object>y", "y"},
    {"template", "<template><img src=x onerror=alert(1)></template>a", "a"},
    {"frameset", "<frameset><frame src=\"x\"></frameset>", ""},
    // Mutation shapes: raw text and attribute values that hold markup.
    {"noscript title", "<noscript><p title=\"</noscript><img src=x onerror=alert(1)>\">", nullptr},
    {"xmp", "<xmp><img src=x onerror=alert(1)></xmp>", ""},
    {"noembed", "<noembed><img src=x onerror=alert(1)></noembed>a", "a"},
    {"title holds markup", "<div title=\"</style><img src=x onerror=alert(1)>\">a</div>",
     "<div title=\"&lt;/style&gt;&lt;img src=x onerror=alert(1)&gt;\">a</div>"},
    {"style closes in text", "<style>p{color:red}</style><p>&lt;/style&gt;&lt;img src=x onerror=alert(1)&gt;</p>",
     "<style>.tolvi-imza p{color:red}</style><p>&lt;/style&gt;&lt;img src=x onerror=alert(1)&gt;</p>"},
    {"textarea", "<textarea><img src=x onerror=alert(1)></textarea>a", "a"},
    // Styles.
    {"style url", "<p style=\"background:url(javascript:alert(1));color:red\">x</p>", "<p style=\"color:red\">x</p>"},
    {"style expression", "<p style=\"width:expression(alert(1))\">x</p>", "<p>x</p>"},
    {"style expression with comment", "<p style=\"width:expr/**/ession(alert(1))\">x</p>", "<p>x</p>"},
    {"style escaped", "<p style=\"background:u\\72l(x);color:#111\">x</p>", "<p style=\"color:#111\">x</p>"},
    {"style position", "<div style=\"position: FIXED;top:0\">x</div><div style=\"position:absolute\">y</div>",
     "<div>x</div><div>y</div>"},
    {"style relative kept", "<div style=\"position:relative\">x</div>", "<div style=\"position:relative\">x</div>"},
    {"style behavior", "<p style=\"behavior:url(x.htc);-moz-binding:url(y)\">x</p>", "<p>x</p>"},
    {"style sheet filtered",
     "<style>p{color:red;background:url(x)} @import url(x); .a{position:absolute} @font-face{src:url(f)}</style>"
     "<p class=\"a\">x</p>",
     "<style>.tolvi-imza p{color:red}</style><p class=\"a\">x</p>"},
    {"style sheet in the body stays", "<p>a</p><style>td{color:#333}</style>",
     "<p>a</p><style>.tolvi-imza td{color:#333}</style>"},
    // What a pasted page keeps.
    {"whole page",
     "<html><head><title>T</title><meta charset=\"utf-8\"><style>td{color:#111}</style><script>x</script></head>"
     "<body onload=\"x()\"><table><tr><td>a</td></tr></table></body></html>",
     "<style>.tolvi-imza td{color:#111}</style><table><tbody><tr><td>a</td></tr></tbody></table>"},
    {"comments stay", "<b>a</b><!-- yorum -->", "<b>a</b><!-- yorum -->"},
    {"ids and names go", "<div id=\"x\" name=\"y\" class=\"c\" data-x=\"1\" contenteditable=\"true\">a</div>",
     "<div class=\"c\">a</div>"},
    // Shapes that a second parse reads otherwise.
    {"carriage return from a reference", "<p title=\"a&#13;b\">a&#13;b</p>", "<p title=\"a\nb\">a\nb</p>"},
    {"zero-width no-break spaces", "\xEF\xBB\xBF<p>\xEF\xBB\xBF\xEF\xBB\xBFx</p>", "<p>x</p>"},
    {"comment after a sheet", "<style>p{color:red}</style><!-- c --> <p>a</p>", "<style>.tolvi-imza p{color:red}</style><p>a</p>"},
    {"comment in a style value", "<p style=\"color:red/*\">a</p><style>p{color:red;x:y/*;background:url(x)}</style>", nullptr},
    {"unknown elements unwrapped", "<o:p>Metin</o:p><blink>b</blink>", "Metinb"},
    // Nothing reaches the mail around the signature: every rule is scoped under its wrapper,
    // nothing moves it over its neighbours, and Office's conditional markup goes.
    {"page rules stand for the wrapper", "<style>body{background:#000;color:#fff} html>body>div p{color:red}</style>a",
     "<style>.tolvi-imza{background:#000;color:#fff}.tolvi-imza div p{color:red}</style>a"},
    {"every element, the quote", "<style>*{color:red}blockquote{display:none}</style>a",
     "<style>.tolvi-imza *{color:red}.tolvi-imza blockquote{display:none}</style>a"},
    {"rules out of a media block", "<style>@media screen{blockquote,div{display:none}}</style>a",
     "<style>.tolvi-imza blockquote,.tolvi-imza div{display:none}</style>a"},
    {"the wrapper's siblings", "<style>body+div{display:none}body~div{display:none}.tolvi-imza~div{color:red}</style>a",
     "<style>.tolvi-imza .tolvi-imza ~ div{color:red}</style>a"},
    {"scoped already, or only alike", "<style>.tolvi-imza td{color:red}.tolvi-imzax td{color:blue}</style>a",
     "<style>.tolvi-imza td{color:red}.tolvi-imza .tolvi-imzax td{color:blue}</style>a"},
    {"offsets, stacking, negative margins",
     "<p style=\"position:relative;top:-300px;left:0;RIGHT:1px;bottom:2px;inset:0;inset-block:0;z-index:9;margin:-2px 0;"
     "margin-top:-1em;margin-left:calc(0px - 4px);margin-bottom:4px\">x</p>",
     "<p style=\"position:relative;margin-bottom:4px\">x</p>"},
    {"sheet offsets", "<style>td{z-index:2;top:1px;margin:0 -3px;padding:2px}</style>a",
     "<style>.tolvi-imza td{padding:2px}</style>a"},
    {"Office conditionals",
     "<p>a</p><!--[if mso]><table><tr><td>yalnız Office</td></tr></table><![endif]--><!--[if !mso]><!--><p>b</p>"
     "<!--<![endif]--><![if !vml]><p>c</p><![endif]><!-- yorum -->",
     "<p>a</p><p>b</p><p>c</p><!-- yorum -->"},
};

} // namespace

class TestSignatureSanitize : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs this with hostileSignatures by the _data suffix and runs the test once for
    // each row made here, so one failing signature does not hide the next.
    void hostileSignatures_data()
    {
        // The column carries the row's place and not its texts, so the test can still tell a null
        // output from an empty one.
        QTest::addColumn<int>("index");
        // The cast in the loop is needed: a value must have the type of its column, and the test
        // fetches it as int.
        for (size_t i = 0; i < std::size(kCases); ++i)
            QTest::newRow(kCases[i].name) << int(i);
    }
    // Three checks in order: the exact text where one is given, the invariants, then the second
    // pass. A failing macro returns from the function, so a wrong text is reported before its
    // consequences.
    void hostileSignatures()
    {
        QFETCH(int, index);
        const Case &c = kCases[index];
        const QString out = sanitizeSignatureHtml(QString::fromUtf8(c.input));
        // Rows without an exact text, such as the unclosed math and form shapes, are judged by the
        // invariants and the second pass alone.
        if (c.output)
            QCOMPARE(out, QString::fromUtf8(c.output));
        // The helper's text is empty when no invariant is broken; otherwise it doubles as the
        // failure message.
        const QString fault = signatureOutputFault(out);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        // Sanitising the output again must change nothing. A wrapper class added twice, or an
        // ampersand escaped twice, would show up here.
        QCOMPARE(sanitizeSignatureHtml(out), out);
    }

    // A picture's payload is set aside while the text is cleaned: a long one comes out where
    // and as a short one does (not set aside), in every place a data address can stand.
    void longPicturesCleanAsShortOnes_data()
    {
        // %1 marks the payload's place. QString::arg fills each occurrence of the marker, so the
        // row with two pictures gets the same payload in both.
        QTest::addColumn<QString>("input");
        // Whether the payload should still be in the output. Comparing long with short would also
        // pass if both had lost it.
        QTest::addColumn<bool>("kept");
        QTest::newRow("image") << u"<table><tr><td><img width=\"200\" src=\"data:image/png;base64,%1\"></td></tr></table>"_s << true;
        // The padding stands in the input, after the marker, so the payload itself needs no equals
        // sign. The first address has no quotes and ends at the closing bracket; the second ends
        // at its apostrophe.
        QTest::newRow("unquoted, padded, two") << u"<img src=data:image/jpeg;base64,%1==><img src='data:image/webp;base64,%1'>x"_s << true;
        QTest::newRow("in text") << u"Metin data:image/gif;base64,%1 son"_s << true;
        // An HTML parser repairs a b element that closes inside a p by ending it before the p and
        // opening a copy within, attributes included. One payload in the input can therefore stand
        // twice in the output, and both places have to get it back.
        QTest::newRow("cloned by a misnesting") << u"<b title=\"data:image/png;base64,%1\"><p>a</b>b</p>"_s << true;
        // The declaration that holds the address is dropped and takes the payload with it, as in
        // the table's row for a style url.
        QTest::newRow("in a style url") << u"<p style=\"color:red;background:url(data:image/png;base64,%1)\">a</p>"_s << false;
        QTest::newRow("in a script") << u"<script>var a='data:image/png;base64,%1'</script>b"_s << false;
        QTest::newRow("svg type") << u"<img src=\"data:image/svg+xml;base64,%1\">"_s << false;
        // The same PNG address that an image may keep is not accepted as a link target, so the
        // payload is lost.
        QTest::newRow("as a link") << u"<a href=\"data:image/png;base64,%1\">x</a>"_s << false;
    }
    // Sanitises one input twice, with a payload of at least 40,000 characters and with one of a
    // few, and expects the same result but for the payload.
    void longPicturesCleanAsShortOnes()
    {
        QFETCH(QString, input);
        QFETCH(bool, kept);
        // Must not occur elsewhere in an output, since the replacement below swaps each
        // occurrence.
        const QString shortPayload = u"U2hvcnQ"_s;
        QString longPayload;
        // Builds a varied text out of rising base-36 numbers, with a slash after the first and
        // every third one from there and a plus after the others: 0/63z+c7y+ibx/ and so on. A
        // shifted or shortened payload would therefore differ. The characters used all belong to
        // the base64 alphabet, and the loop stops at the first length of 40,000 or more.
        for (int i = 0; longPayload.size() < 40'000; ++i)
            longPayload += QString::number(i * 7919, 36) + (i % 3 ? u"+"_s : u"/"_s);
        const QString out = sanitizeSignatureHtml(input.arg(longPayload));
        // The short output with its payload swapped for the long one is the expected text. Where
        // the payload is dropped the swap finds nothing, and both outputs must be equal as they
        // stand.
        QCOMPARE(out, sanitizeSignatureHtml(input.arg(shortPayload)).replace(shortPayload, longPayload));
        QCOMPARE(out.contains(longPayload), kept);
        // The second pass meets the long payload again, now in the sanitiser's own output, and has
        // to bring it through unchanged.
        QCOMPARE(sanitizeSignatureHtml(out), out);
        const QString fault = signatureOutputFault(out);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // An Office signature as it is pasted: its classes, fonts and table stay.
    void officeSignatureKeepsItsLook()
    {
        // Attributes come unquoted, in apostrophes and in quotes, and the sheet stands in the
        // head, so the checks below also cover how these are rewritten.
        const QString in = QStringLiteral(
            "<html xmlns:o=\"urn:schemas-microsoft-com:office:office\"><head><meta name=Generator content=\"Word\">"
            "<style>p.MsoNormal, li.MsoNormal{margin:0cm;font-size:11.0pt;font-family:\"Calibri\",sans-serif;}"
            "@page WordSection1{size:612pt 792pt;}</style></head><body lang=TR><div class=WordSection1>"
            "<table border=0 cellspacing=0 cellpadding=0><tr><td width=120 valign=top style='padding:0cm 5.4pt'>"
            "<p class=MsoNormal><b><span style='color:#1F3864'>Ayşe Yılmaz</span></b><o:p></o:p></p>"
            "</td></tr></table></div></body></html>");
        const QString out = sanitizeSignatureHtml(in);
        // The sheet comes first in the output. The @page rule is gone, both selectors of the list
        // have the wrapper class, the font name stands in apostrophes and the last semicolon has
        // disappeared.
        QVERIFY2(out.startsWith(QLatin1String("<style>.tolvi-imza p.MsoNormal,.tolvi-imza li.MsoNormal{margin:0cm;font-size:11.0pt;"
                                              "font-family:'Calibri',sans-serif}</style>")),
                 qPrintable(out));
        // The searched text ends at the table tag because the parser puts a tbody before the row,
        // as the table's whole page case shows.
        QVERIFY(out.contains(QLatin1String("<div class=\"WordSection1\"><table border=\"0\" cellspacing=\"0\" cellpadding=\"0\">")));
        QVERIFY(out.contains(QLatin1String("<td width=\"120\" valign=\"top\" style=\"padding:0cm 5.4pt\">")));
        // The name holds letters outside Latin-1, so this text cannot be a QLatin1String like
        // those above.
        QVERIFY2(out.contains(QStringLiteral("<span style=\"color:#1F3864\">Ayşe Yılmaz</span>")), qPrintable(out));
        QCOMPARE(sanitizeSignatureHtml(out), out);
    }
};

// Runs on a core application without a window system. The moc file is included below because the
// class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSignatureSanitize)
#include "test_signature_sanitize.moc"
