// The format dispatch, text decoding, clean-up and the XML helpers of attachment text.

#include "extract/attachment_text.h"

#include <QTest>

#include <stdexcept>

using namespace AttachmentText;

// Tests attachment text from the choice of a reader down to the helpers it builds on. supports()
// judges name and type alone, while extract() also takes the bytes, picks a reader, and returns
// cleaned text cut to kMaxChars, or an empty string when nothing readable comes out. The helpers
// decodeText, clean, entities, xmlText, natural, clip and rtf are also called directly, so a
// failure in a table of extract() can be traced to its step. Inputs of great length at the end
// guard the running time.
class TestAttachmentTextBasics : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void supportsTypes_data()
    {
        QTest::addColumn<QString>("filename");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<bool>("supported");
        // The extension is compared without regard to case and is enough by itself when the type
        // says nothing useful.
        QTest::newRow("pdf in capitals") << "RAPOR.PDF" << "application/octet-stream" << true;
        QTest::newRow("pdf by type only") << "dosya" << "application/pdf" << true;
        QTest::newRow("docx") << "teklif.docx" << "" << true;
        QTest::newRow("odp") << "sunum.odp" << "" << true;
        QTest::newRow("ics") << "davet.ics" << "application/octet-stream" << true;
        QTest::newRow("mail by type") << "ileti" << "message/rfc822" << true;
        QTest::newRow("rtf") << "not.RTF" << "" << true;
        QTest::newRow("any text type") << "README" << "text/x-log" << true;
        QTest::newRow("zip") << "arsiv.zip" << "application/zip" << false;
        // Only ".gz" counts here, so a compressed file is not taken for text because of the ".txt"
        // before it.
        QTest::newRow("last extension counts") << "yedek.txt.gz" << "application/gzip" << false;
        QTest::newRow("image") << "foto.jpg" << "image/jpeg" << false;
        QTest::newRow("dot but no extension") << "dosya." << "application/octet-stream" << false;
    }
    void supportsTypes()
    {
        QFETCH(QString, filename);
        QFETCH(QString, mime);
        QFETCH(bool, supported);
        QCOMPARE(supports(filename, mime), supported);
    }

    // The first matching rule decides the reader: a PDF name or type wins over the text type,
    // an Office name is read as an archive even when the bytes are text.
    void dispatchOrder_data()
    {
        QTest::addColumn<QString>("filename");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        const QByteArray plain = "Merhaba dünya, bu bir deneme metnidir.";
        // The bytes are readable text, so the empty result shows that the PDF reader was chosen,
        // and that its failure does not fall back to plain text.
        QTest::newRow("PDF in capitals read as PDF") << "A.PDF" << "text/plain" << plain << QString();
        QTest::newRow("PDF type without extension") << "ek" << "application/pdf" << plain << QString();
        QTest::newRow("Office name, not an archive") << "a.docx" << "text/plain" << plain << QString();
        QTest::newRow("plain text") << "a.txt" << "" << plain << QString::fromUtf8(plain);
        QTest::newRow("text type without a known extension") << "a.dat" << "text/x-log" << plain << QString::fromUtf8(plain);
        QTest::newRow("plain extension whatever the type") << "a.log" << "application/octet-stream" << plain
                                                           << QString::fromUtf8(plain);
        // What no reader knows gives nothing, even when its bytes happen to look like text.
        QTest::newRow("unknown type") << "a.dat" << "application/octet-stream" << plain << QString();
        QTest::newRow("image") << "foto.png" << "image/png" << QByteArray("\x89PNG\r\n" + plain) << QString();
        QTest::newRow("archive") << "arsiv.zip" << "application/zip" << QByteArray("PK\x03\x04" + plain) << QString();
        QTest::newRow("signature") << "smime.p7s" << "application/pkcs7-signature" << plain << QString();
        QTest::newRow("html by extension") << "a.htm" << "" << QByteArray("<p>Birinci paragraf</p><p>İkinci paragraf</p>")
                                           << QStringLiteral("Birinci paragraf\nİkinci paragraf");
        // The content of a style element is dropped along with its tags; otherwise "p{}" would
        // stand before the text.
        QTest::newRow("html by type") << "ek" << "text/html" << QByteArray("<style>p{}</style><b>Kalın yazı</b>")
                                      << QStringLiteral("Kalın yazı");
        // Tags separate the two rows by a line feed, the blanks between them vanish, and &amp; is
        // resolved.
        QTest::newRow("xml declaration and line breaks")
            << "veri.xml" << "" << QByteArray("<?xml version=\"1.0\"?><kök><öğe>Birinci satır</öğe>  <öğe>İkinci &amp; son</öğe></kök>")
            << QStringLiteral("Birinci satır\nİkinci & son");
        // Two elements side by side are not a well-formed document, yet both are read: the text is
        // gathered without a strict parser.
        QTest::newRow("xml by type suffix") << "veri" << "application/xml" << QByteArray("<a>bir iki</a><b>üç dört</b>")
                                            << QStringLiteral("bir iki\nüç dört");
        // 0x110000 is one past the last Unicode code point. entities() throws for this value, and
        // extract() must turn that into an empty text.
        QTest::newRow("xml reference out of range") << "veri.xml" << "" << QByteArray("<a>metin &#x110000; burada</a>")
                                                    << QString();
    }
    void dispatchOrder()
    {
        QFETCH(QString, filename);
        QFETCH(QString, mime);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QCOMPARE(extract(filename, mime, bytes), expected);
    }

    // More than one replacement character in fifty switches the whole text to Latin-1.
    void decodeThreshold()
    {
        // Each lone 0xfc byte is invalid UTF-8 and becomes one replacement character: 2 in 100 is
        // exactly one in fifty, not more, so UTF-8 stays.
        const QByteArray two = QByteArray(98, 'a') + "\xfc\xfc";
        QCOMPARE(two.size(), 100);
        const QString utf8 = decodeText(two);
        QCOMPARE(utf8.count(QChar(0xFFFD)), 2);

        // With three in 100 the share is above one in fifty, and the same bytes are read as
        // Latin-1, where 0xfc is "ü".
        const QByteArray three = QByteArray(97, 'a') + "\xfc\xfc\xfc";
        QCOMPARE(decodeText(three), QString(97, u'a') + QStringLiteral("üüü"));

        QCOMPARE(decodeText("İstanbul'da güzel bir gün"), QStringLiteral("İstanbul'da güzel bir gün"));

        // A Latin-1 file with few odd bytes keeps UTF-8, and clean blanks the replacements.
        const QByteArray few = QByteArray("Guten Tag, sch\xf6ne Gr\xfc\xdf" "e aus der Stadt") + QByteArray(" und viele liebe Gruesse").repeated(8);
        // Guards the input itself: three odd bytes times fifty is 150, which must stay below the
        // length of 229 bytes.
        QVERIFY(3 * 50 < few.size());
        // The literal is split before "e" because a hex escape takes every hex digit that follows.
        // Three odd bytes in eleven are far over the threshold.
        const QByteArray many = "Gr\xfc\xdf" "e sch\xf6n";
        // The replacements for "ü" and "ß" are neighbours, so their two blanks fold into one: "Gr
        // e".
        QCOMPARE(extract(QStringLiteral("a.txt"), QString(), few).left(22), QStringLiteral("Guten Tag, sch ne Gr e"));
        QCOMPARE(extract(QStringLiteral("a.txt"), QString(), many), QStringLiteral("Grüße schön"));
    }

    void cleanText_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("blanks and tabs fold") << "ab  cd\t\t ef" << "ab cd ef";
        QTest::newRow("controls blanked") << QStringLiteral("ab\u0001cd\u007fef\ufffdgh") << "ab cd ef gh";
        QTest::newRow("blanks around line feed") << "ab \n cd" << "ab\ncd";
        QTest::newRow("a whole run before and after a line feed") << "ab \t \n\t  cd" << "ab\ncd";
        QTest::newRow("many line feeds") << "ab\n\n\n\ncd" << "ab\n\ncd";
        // The carriage return is no blank, so there are two runs of two line feeds, and neither is
        // long enough to be shortened.
        QTest::newRow("carriage return breaks a run of line feeds") << "ab\n\n\r\n\ncd" << "ab\n\n\r\n\ncd";
        // Blanks next to line feeds must go before the line feeds are counted; otherwise they
        // would split the run and keep it from folding to two.
        QTest::newRow("blank lines with blanks") << "ab\n \n \t\n cd" << "ab\n\ncd";
        QTest::newRow("trimmed") << "  \n ab cd \n " << "ab cd";
        QTest::newRow("carriage return stays") << "ab\r\ncd" << "ab\r\ncd";
        // Text made mostly of single characters is taken for no text at all and emptied.
        QTest::newRow("single letters and digits") << "a b c 1 2 3" << "";
        // Words are counted, not characters: "ab" is long and "c" single, so one of two is long,
        // which is just enough. In the next row it is one of three.
        QTest::newRow("exactly half long") << "ab c" << "ab c";
        QTest::newRow("under half long") << "ab c d" << "";
        QTest::newRow("punctuation counts neither way") << "ab -- !! ... c" << "ab -- !! ... c";
        // Without a single word there is nothing to judge, and the result is empty.
        QTest::newRow("punctuation only") << "!! -- ..." << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("other scripts") << QStringLiteral("şü ğ") << QStringLiteral("şü ğ");
        QTest::newRow("digits of other scripts") << QStringLiteral("١٢ x") << QStringLiteral("١٢ x");
        // U+1D400 and U+1D401 are letters outside the basic plane: one letter per pair.
        QTest::newRow("surrogate pair letters") << QStringLiteral("\U0001D400\U0001D401 x") << QStringLiteral("\U0001D400\U0001D401 x");
        QTest::newRow("one pair is one letter") << QStringLiteral("\U0001D400 x y") << "";
    }
    void cleanText()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(clean(input), expected);
    }

    // The judged variant keeps the text but counts the words of the sample.
    void cleanJudged()
    {
        // Two long words against five single digits is two in seven, under half, so the text is
        // emptied when judged by itself.
        const QString text = QStringLiteral("Fiyat listesi\t1\t2\t3\t4\t5\n");
        QCOMPARE(clean(text), QString());
        // The sample has two long words of two, so the whole text is kept, digits included; it is
        // still cleaned, with tabs folded to blanks and the end trimmed.
        QCOMPARE(clean(text, QStringLiteral("Fiyat listesi")), QStringLiteral("Fiyat listesi 1 2 3 4 5"));
        // A sample without any word falls back to the text itself.
        QCOMPARE(clean(QStringLiteral("12 34 5"), QString()), QStringLiteral("12 34 5"));
        // A sample of blanks has no word, so the text is judged by itself, and its three single
        // digits empty it.
        QCOMPARE(clean(QStringLiteral("1 2 3"), QStringLiteral("  ")), QString());
    }

    void entityReferences_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // Resolving &amp; first would produce "&lt;" and then "<", decoding twice what was escaped
        // once.
        QTest::newRow("amp last") << "&amp;lt;" << "&lt;";
        QTest::newRow("named") << "&lt;b&gt; &quot;x&quot; &apos;y&apos;" << "<b> \"x\" 'y'";
        QTest::newRow("hex and decimal") << "&#x41;&#65;&#x131;" << QStringLiteral("AAı");
        QTest::newRow("capital X unchanged") << "&#X41;" << "&#X41;";
        // The decimal form also matches letters, but "6a" is no decimal number, so the reference
        // is removed and not left as text.
        QTest::newRow("letters in decimal removed") << "a&#6a;b" << "ab";
        QTest::newRow("beyond the basic plane") << "&#x1F600;" << QStringLiteral("😀");
        // Numeric references go before &amp;: "&#38;" becomes "&", which completes "&amp;", and
        // that becomes "&".
        QTest::newRow("reference to ampersand, then amp") << "&#38;amp;" << "&";
        QTest::newRow("not references") << "a & b &unknown; &#; &#x; &#12" << "a & b &unknown; &#; &#x; &#12";
    }
    void entityReferences()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(entities(input), expected);
    }

    void entityOutOfRange()
    {
        // 1114112 is 0x110000, the first value past Unicode. The number in the next line is too
        // long for an integer type and must end in an exception too, not wrap round.
        QVERIFY_THROWS_EXCEPTION(std::exception, entities(QStringLiteral("&#1114112;")));
        QVERIFY_THROWS_EXCEPTION(std::exception, entities(QStringLiteral("&#99999999999999999999999;")));
        // The last valid code point, U+10FFFF, takes a surrogate pair, hence two QChars.
        QCOMPARE(entities(QStringLiteral("&#1114111;")).size(), 2);
    }

    void xmlToText_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QString>("expected");
        QTest::newRow("paragraphs") << "<w:p><w:r><w:t>Merhaba</w:t></w:r></w:p><w:p><w:t>Dünya</w:t></w:p>"
                                    << QStringLiteral("Merhaba\nDünya\n");
        // A tab inside a run has no attributes and becomes a tab character; the one with w:val
        // defines a tab stop and gives nothing.
        QTest::newRow("tabs, not tab stops") << "a<w:tab/>b<text:tab />c<w:tabs><w:tab w:val=\"left\"/></w:tabs>d"
                                             << "a\tb\tcd";
        // A break needs the self-closing form and its exact name, so both w:brx and the open w:br
        // add nothing and "def" stays together.
        QTest::newRow("breaks") << "a<w:br/>b<a:br lang=\"tr\"/>c<text:line-break/>d<w:brx/>e<w:br>f" << "a\nb\nc\nde" "f";
        // The end of a cell gives a tab and the end of a row or shared string a line feed, so the
        // last cell's tab stands before the line feed.
        QTest::newRow("spreadsheet cells") << "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c><v>2</v></c></row><si><t>x</t></si>"
                                           << "1\t2\t\nx\n";
        QTest::newRow("open document") << "<text:h>Başlık</text:h><table:table-cell><text:p>x</text:p></table:table-cell>"
                                       << QStringLiteral("Başlık\nx\n\t");
        // Other prefixes or none do not count as paragraphs; a blank before the closing ">" does
        // no harm.
        QTest::newRow("names match with their prefixes") << "<x:p>a</x:p><p>b</p><w:p >c</w:p >" << "abc\n";
        // Tags are removed before references are resolved; the other order would make "<b>" look
        // like a tag and lose it.
        QTest::newRow("entities after tags") << "&lt;b&gt;kalın&lt;/b&gt;" << "<b>kalın</b>";
        QTest::newRow("unclosed tag is text") << "a < b" << "a < b";
    }
    void xmlToText()
    {
        QFETCH(QString, xml);
        QFETCH(QString, expected);
        QCOMPARE(xmlText(xml), expected);
    }

    void naturalKeys()
    {
        QCOMPARE(natural(QStringLiteral("ppt/slides/slide2.xml")), QStringLiteral("ppt/slides/slide000002.xml"));
        // Runs of digits are padded with zeros to six places; a longer run such as 1234567 stays
        // whole, as cutting it would make different numbers equal.
        QCOMPARE(natural(QStringLiteral("a1234567b08")), QStringLiteral("a1234567b000008"));
        // Compared as plain strings, "slide10" would come before "slide2" and the slides would be
        // read out of order.
        QVERIFY(natural(QStringLiteral("slide2.xml")) < natural(QStringLiteral("slide10.xml")));
    }

    void clipAndLimit()
    {
        QCOMPARE(clip(QStringLiteral("abcdef"), 3), QStringLiteral("abc"));
        QCOMPARE(clip(QStringLiteral("abc"), 3), QStringLiteral("abc"));
        // Without a limit given, clip() cuts at 409,600 characters.
        QCOMPARE(clip(QString(409'601, u'a')).size(), 409'600);
        // 280,000 characters, so the check works only while kMaxChars is lower than that; it is
        // not the default limit of clip().
        const QByteArray longText = QByteArray("kelime ").repeated(40'000);
        QCOMPARE(extract(QStringLiteral("a.txt"), QString(), longText).size(), kMaxChars);
    }

    // Inputs built to make a quadratic scan crawl: each must come back quickly (a quadratic
    // pass over these takes minutes, so a hang here shows as the test's time-out).
    void hostileInputsStayLinear()
    {
        const int n = 400'000;
        // No declaration is ever closed, so searching for the end from each of the 400,000 starts
        // would scan the rest of the text every time.
        QCOMPARE(extract(QStringLiteral("a.xml"), QString(), QByteArray("<?xml").repeated(n)).size(), kMaxChars);
        QVERIFY(xmlText(QString(n, u'<')).size() == n);
        // Unfinished references stay as they are, which is why the length is unchanged at two
        // characters for each repeat.
        QVERIFY(entities(QStringLiteral("&#").repeated(n)).size() == 2 * n);
        QVERIFY(!clean(QStringLiteral("ab \n").repeated(n)).isEmpty());
        // Each group is opened as a skippable destination and never closed, so no text comes out.
        QVERIFY(rtf(QStringLiteral("{\\*").repeated(n)).isEmpty());
        // The text lies 400,000 groups deep; a reader that called itself for each group could run
        // out of stack before reaching it.
        QVERIFY(rtf(QStringLiteral("{").repeated(n) + QStringLiteral("iç") + QStringLiteral("}").repeated(n))
                == QStringLiteral("iç"));
    }
};

QTEST_GUILESS_MAIN(TestAttachmentTextBasics)
#include "test_attachment_text_basics.moc"
