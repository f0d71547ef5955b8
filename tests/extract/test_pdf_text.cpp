// The PDF text reader on PDFs built in the test: text operators, string decoding, ToUnicode
// maps, filters and dictionaries, the scan's end cases and the bounds against hostile files.

#include "core/failure.h"
#include "extract/attachment_text.h"
#include "extract/pdf_text_internal.h"

#include <QtTest>

using namespace AttachmentText;
using namespace AttachmentText::pdfdetail;

namespace {

// zlib stream (RFC 1950) of the data; qCompress puts a four-byte length in front of it.
QByteArray zlibBytes(const QByteArray &data)
{
    return qCompress(data, 9).mid(4);
}

// The same data as raw deflate (RFC 1951): without the two-byte header and the Adler-32 trailer.
QByteArray rawDeflate(const QByteArray &data)
{
    return zlibBytes(data).mid(2).chopped(4);
}

// A PDF made of numbered objects; enough structure for the reader, which parses no xref.
class PdfBuilder {
public:
    PdfBuilder &stream(const QByteArray &dict, const QByteArray &content, const QByteArray &lineBreak = "\n")
    {
        body_ += QByteArray::number(next_++) + " 0 obj\n<< " + dict + " /Length " + QByteArray::number(content.size())
                 + " >>\nstream" + lineBreak + content + "\nendstream\nendobj\n";
        return *this;
    }
    PdfBuilder &flate(const QByteArray &content, const QByteArray &extraDict = {})
    {
        return stream("/Filter /FlateDecode " + extraDict, zlibBytes(content));
    }
    PdfBuilder &raw(const QByteArray &text)
    {
        body_ += text;
        return *this;
    }
    QByteArray bytes() const { return "%PDF-1.4\n" + body_ + "trailer\n<< /Size " + QByteArray::number(next_) + " >>\n%%EOF\n"; }

private:
    QByteArray body_;
    int next_ = 1;
};

QByteArray toUnicode(const QByteArray &sections)
{
    return "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
           "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n"
           + sections + "\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

QString readStream(const QByteArray &content)
{
    return pdf(PdfBuilder().stream({}, content).bytes());
}

} // namespace

class TestPdfText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void textOperators_data();
    void textOperators();
    void literalEscapes_data();
    void literalEscapes();
    void hexStrings_data();
    void hexStrings();
    void utf16Hex_data();
    void utf16Hex();
    void mapBytesRules();
    void charMapSections();
    void charMapThroughFile();
    void glyphNames_data();
    void glyphNames();
    void differencesThroughFile_data();
    void differencesThroughFile();
    void differencesArrayShapes();
    void tablesPerFont_data();
    void tablesPerFont();
    void rangeBeyondUnicodeFails();
    void filtersAndDictionaries_data();
    void filtersAndDictionaries();
    void dictionaryWindow();
    void scanEnds();
    void inflateForms();
    void flateBombIsCapped();
    void fileInflateBudget();
    void mapEntryCap();
    void outputLimit();
    void longMapEntriesStayBounded();
    void longMapEntryAfterFullOutputStaysBounded();
    void reinflatedStreamsMatchHeldOnes();
    void hostileShapesFinish_data();
    void hostileShapesFinish();
};

void TestPdfText::textOperators_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("text");
    QTest::newRow("TJ array") << QByteArray("BT /F1 12 Tf [(Hel) -20 (lo)] TJ ET") << QStringLiteral("Hello\n");
    QTest::newRow("Tj twice") << QByteArray("BT (A) Tj (B) Tj ET") << QStringLiteral("AB\n");
    QTest::newRow("Td") << QByteArray("BT (A) Tj 0 -12 Td (B) Tj ET") << QStringLiteral("A B\n");
    QTest::newRow("TD") << QByteArray("BT (A) Tj 0 -12 TD (B) Tj ET") << QStringLiteral("A B\n");
    QTest::newRow("T*") << QByteArray("BT (A) Tj T* (B) Tj ET") << QStringLiteral("A B\n");
    QTest::newRow("quote") << QByteArray("BT (A) Tj (B) ' ET") << QStringLiteral("A\nB\n");
    QTest::newRow("double quote") << QByteArray("BT (A) Tj 1 2 (B) \" ET") << QStringLiteral("A\nB\n");
    QTest::newRow("move inside array adds nothing") << QByteArray("BT [(A) 0 0 Td (B)] TJ ET") << QStringLiteral("AB\n");
    QTest::newRow("unshown text dropped at ET") << QByteArray("BT (A) Tj (hidden) ET BT (B) Tj ET") << QStringLiteral("A\nB\n");
    QTest::newRow("operators as whole words only") << QByteArray("BT (A) xTj (B) Tjx (C) Tj ET") << QStringLiteral("ABC\n");
    QTest::newRow("escaped parenthesis ends nothing") << QByteArray("BT (a\\)b) Tj ET") << QStringLiteral("a)b\n");
    QTest::newRow("nested parenthesis not counted") << QByteArray("BT (a(b)c) Tj ET") << QStringLiteral("a(b\n");
    QTest::newRow("unclosed literal") << QByteArray("BT (A) Tj (open Tj ET") << QStringLiteral("A\n");
    QTest::newRow("operators inside strings") << QByteArray("BT (x ET Tj) Tj ET") << QStringLiteral("x ET Tj\n");
    QTest::newRow("hex and literal joined") << QByteArray("BT [<4869> (!)] TJ ET") << QStringLiteral("Hi!\n");
    QTest::newRow("dictionary brackets skipped") << QByteArray("BT << /A 1 >> (A) Tj ET") << QStringLiteral("A\n");
    QTest::newRow("no BT: not read") << QByteArray("(A) Tj") << QString();
}

void TestPdfText::textOperators()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, text);
    QCOMPARE(readStream(content), text);
}

void TestPdfText::literalEscapes_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("text");
    QTest::newRow("parentheses") << QByteArray("\\(x\\)") << QStringLiteral("(x)");
    QTest::newRow("octal") << QByteArray("\\101") << QStringLiteral("A");
    QTest::newRow("at most three octal digits") << QByteArray("\\1011") << QStringLiteral("A1");
    QTest::newRow("short octal") << QByteArray("\\7x") << QStringLiteral("\x07x");
    QTest::newRow("octal low eight bits") << QByteArray("\\777") << QString(QChar(0xFF));
    QTest::newRow("named") << QByteArray("\\n\\r\\t\\b\\f") << QStringLiteral("\n\r\t\b\f");
    QTest::newRow("backslash LF") << QByteArray("a\\\nb") << QStringLiteral("ab");
    QTest::newRow("backslash CR") << QByteArray("a\\\rb") << QStringLiteral("ab");
    QTest::newRow("backslash CR LF keeps the LF") << QByteArray("a\\\r\nb") << QStringLiteral("a\nb");
    QTest::newRow("other escaped character") << QByteArray("\\q\\\\") << QStringLiteral("q\\");
    QTest::newRow("last backslash") << QByteArray("a\\") << QStringLiteral("a\\");
    QTest::newRow("Latin-1 byte") << QByteArray("\xfc") << QStringLiteral("ü");
}

void TestPdfText::literalEscapes()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, text);
    QCOMPARE(decodeLiteral(content, CharMap{}), text);
}

void TestPdfText::hexStrings_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("text");
    QTest::newRow("pairs") << QByteArray("4869") << QStringLiteral("Hi");
    QTest::newRow("white space") << QByteArray(" 48\n6 9 ") << QStringLiteral("Hi");
    QTest::newRow("last digit padded") << QByteArray("487") << QStringLiteral("Hp");
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestPdfText::hexStrings()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, text);
    QCOMPARE(decodeHex(content, CharMap{}), text);
}

void TestPdfText::utf16Hex_data()
{
    QTest::addColumn<QByteArray>("digits");
    QTest::addColumn<QString>("text");
    QTest::newRow("one unit") << QByteArray("015F") << QStringLiteral("ş");
    QTest::newRow("two digits") << QByteArray("41") << QStringLiteral("A");
    QTest::newRow("one digit") << QByteArray("9") << QStringLiteral("\t");
    QTest::newRow("odd count padded") << QByteArray("041") << QStringLiteral("A");
    QTest::newRow("two units") << QByteArray("00660066") << QStringLiteral("ff");
    QTest::newRow("surrogate pair") << QByteArray("D83DDE00") << QStringLiteral("😀");
    QTest::newRow("left-over digits ignored") << QByteArray("004142") << QStringLiteral("A");
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestPdfText::utf16Hex()
{
    QFETCH(QByteArray, digits);
    QFETCH(QString, text);
    QCOMPARE(pdfdetail::utf16Hex(digits), text);
}

void TestPdfText::mapBytesRules()
{
    CharMap wideMap;
    wideMap.codes = {{0x0041, QStringLiteral("Ş")}, {0x0042, QString()}, {0x43, QStringLiteral("c")}};
    wideMap.wide = true;
    // Pairs through the map; a pair without entry or with an empty one adds nothing.
    QCOMPARE(mapBytes(QByteArray("\0A\0B\0D", 6), wideMap), QStringLiteral("Ş"));
    // No pair has text: byte by byte, the map first, else the byte's own character.
    QCOMPARE(mapBytes("AC", wideMap), QStringLiteral("Şc"));
    QCOMPARE(mapBytes("C", wideMap), QStringLiteral("c"));
    // Without the wide flag the same bytes are single codes.
    CharMap narrowed = wideMap;
    narrowed.wide = false;
    QCOMPARE(mapBytes(QByteArray("\0A", 2), narrowed), QString(QChar(0)) + QStringLiteral("Ş"));
    CharMap narrow;
    narrow.codes = {{0x41, QString()}, {0x42, QStringLiteral("beta")}};
    QCOMPARE(mapBytes("ABC", narrow), QStringLiteral("betaC"));
    CharMap wideEmpty;
    wideEmpty.wide = true;
    QCOMPARE(mapBytes("\xe7", wideEmpty), QStringLiteral("ç"));
    // The simple fonts' byte table stands where the map has no entry, with or without a map.
    CharMap table;
    table.bytes = byteTable(SimpleEncoding{{{0xFD, QStringLiteral("ı")}, {0x42, QStringLiteral("fi")}}, {}});
    QCOMPARE(mapBytes("\xfd" "AB\xe7", table), QStringLiteral("ıAfiç"));
    table.codes.insert(0xFD, QStringLiteral("x"));
    QCOMPARE(mapBytes("\xfd" "B", table), QStringLiteral("xfi"));
}

void TestPdfText::charMapSections()
{
    CharMap map;
    readCharMap("2 beginbfrange\n<41> <42> <0061>\n<0100> <0102> [<0058> <0059>]\n<0200> <0200> [<005A> <0051>]\nendbfrange\n"
                "1 beginbfchar\n<42> <00DF>\nendbfchar\n"
                "beginbfchar <43>\n<D83DDE00> junk <44> endbfchar\n"
                "beginbfrange <1000> <2389> <0041> <3000> <4388> <0041> endbfrange\n"
                "beginbfchar <45> <0046>",
                map);
    QVERIFY(map.wide);
    // Ranges come after the character sections of the stream, so they win over them.
    QCOMPARE(map.codes.value(0x41), QStringLiteral("a"));
    QCOMPARE(map.codes.value(0x42), QStringLiteral("b"));
    QCOMPARE(map.codes.value(0x43), QStringLiteral("😀"));
    QVERIFY(!map.codes.contains(0x44)); // "junk" between source and destination
    QCOMPARE(map.codes.value(0x100), QStringLiteral("X"));
    QCOMPARE(map.codes.value(0x101), QStringLiteral("Y"));
    QVERIFY(!map.codes.contains(0x102)); // the array ran out
    QCOMPARE(map.codes.value(0x200), QStringLiteral("Z"));
    QVERIFY(!map.codes.contains(0x201)); // extra array strings are ignored
    // 0x1000..0x2389 is 5,001 codes wide: skipped; 0x3000..0x4388 is exactly 5,000 apart: read.
    QVERIFY(!map.codes.contains(0x1000));
    QCOMPARE(map.codes.value(0x3000), QStringLiteral("A"));
    QCOMPARE(map.codes.value(0x4388), QString(QChar(0x41 + 5000)));
    QVERIFY(!map.codes.contains(0x45)); // a section without its end is not read

    CharMap skipped;
    readCharMap("beginbfchar <20> <0020> endbfchar beginbfrange <1000> <3000> <0041> endbfrange", skipped);
    QVERIFY(skipped.wide); // a skipped range still tells the code width
    CharMap single;
    readCharMap("beginbfchar <20> <0020> endbfchar", single);
    QVERIFY(!single.wide);
}

void TestPdfText::charMapThroughFile()
{
    // The map comes after the content that uses it: it still applies, for the whole file.
    const QByteArray cmap = toUnicode("2 beginbfchar\n<0001> <015F>\n<0002> <0131>\nendbfchar\n"
                                      "1 beginbfrange\n<0020> <007E> <0020>\nendbfrange");
    const QByteArray file = PdfBuilder()
                                .flate("BT /F1 12 Tf <00010002> Tj ( ) Tj <0048 0069> Tj ET")
                                .flate("BT <4142> Tj ET") // pairs without entries: byte by byte
                                .flate(cmap)
                                .bytes();
    QCOMPARE(pdf(file), QStringLiteral("şı Hi\nAB\n"));
}

void TestPdfText::glyphNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("Turkish letters")
        << QByteArray("gbreve Gbreve dotlessi Idotaccent Idot scedilla Scedilla ccedilla Ccedilla odieresis Odieresis udieresis Udieresis")
        << QStringLiteral("ğĞıİİşŞçÇöÖüÜ");
    QTest::newRow("other Latin")
        << QByteArray("eacute Aring ntilde Lslash oe germandbls Ohungarumlaut zcaron Scommaaccent Gcommaaccent")
        << QStringLiteral("éÅñŁœßŐžȘĢ");
    QTest::newRow("letters and digits") << QByteArray("A z zero nine") << QStringLiteral("Az09");
    QTest::newRow("punctuation")
        << QByteArray("quotedblleft quotedblright quoteright endash emdash ellipsis bullet Euro space hyphen")
        << QStringLiteral("“”’–—…•€ -");
    QTest::newRow("uni and u names") << QByteArray("uni011F uni00660069 u20BA u1F600") << QStringLiteral("ğfi₺😀");
    QTest::newRow("ligatures and variants") << QByteArray("f_i a.sc gbreve.alt fi") << QStringLiteral("fiağﬁ");
    // Unknown, empty after the variant cut, lower-case hex of the wrong length, surrogates, an
    // accent no letter takes: none of them names a character.
    for (const char *unknown : {"g123", ".notdef", "uni011", "uniD800", "u110000", "xcedilla", "f_g123", "dieresisx"})
        QTest::newRow(unknown) << QByteArray(unknown) << QString();
}

void TestPdfText::glyphNames()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, text);
    QString joined;
    bool allKnown = true;
    for (const QByteArray &one : name.split(' ')) {
        const QString glyph = glyphText(one);
        allKnown = allKnown && !glyph.isNull();
        joined += glyph;
    }
    QCOMPARE(joined, text);
    QCOMPARE(allKnown, !text.isEmpty());
}

void TestPdfText::differencesThroughFile_data()
{
    // A simple font as Turkish generators write it: WinAnsi with the six Turkish letters put on
    // the codes that WinAnsi gives to their Latin-1 look-alikes (ý þ ð Ý Þ Ð).
    const QByteArray turkish = "/Type /Encoding /BaseEncoding /WinAnsiEncoding\n/Differences [ 208 /Gbreve 221 "
                               "/Idotaccent 222 /Scedilla\n240 /gbreve 253 /dotlessi 254 /scedilla ]";
    const QByteArray font = "/Type /Font /Subtype /TrueType /BaseFont /Arial /FirstChar 32 /LastChar 255 /Encoding 5 0 R";
    const QByteArray content = "BT /F1 12 Tf (\xdd\xfe yeri \xe7" "al\xfd\xfe\xfdr \x93" "do\xf0ru\x94 \xd0\xde) Tj ET";
    auto object = [](int n, const QByteArray &body) { return QByteArray::number(n) + " 0 obj\n" + body + "\nendobj\n"; };

    const QByteArray turkishObject = object(5, "<< " + turkish + " >>");
    const QString turkishText = QStringLiteral("İş yeri çalışır “doğru” ĞŞ\n");

    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("text");
    QTest::newRow("encoding object") << PdfBuilder().raw(object(4, "<< " + font + " >>")).raw(turkishObject).flate(content).bytes()
                                     << turkishText;
    // Compressed object streams hold the dictionaries of newer files.
    QTest::newRow("in an object stream")
        << PdfBuilder().flate("4 0 5 60\n<< " + font + " >>\n<< " + turkish + " >>", "/Type /ObjStm /N 2 /First 9").flate(content).bytes()
        << turkishText;
    // Codes without a glyph of their own keep their base: MacRoman here (0x8E é, 0xF5 ı).
    QTest::newRow("another base")
        << PdfBuilder().raw(object(5, "<< /BaseEncoding /MacRomanEncoding /Differences [65 /Scedilla] >>"))
               .stream({}, "BT (A\x8e\xf5) Tj ET")
               .bytes()
        << QStringLiteral("Şéı\n");
    // Fonts whose bases disagree: the bytes keep their Latin-1 reading, the arrays still count.
    QTest::newRow("bases that disagree")
        << PdfBuilder().raw(object(4, "<< /Encoding /MacRomanEncoding >>")).raw(turkishObject).stream({}, "BT (\xfd\x8e) Tj ET").bytes()
        << QStringLiteral("ı") + QChar(0x8e) + u'\n';
    // A named base alone decodes what Latin-1 would leave as control characters.
    QTest::newRow("base alone")
        << PdfBuilder().raw(object(4, "<< /Encoding /WinAnsiEncoding >>")).stream({}, "BT (\x80 \x96) Tj ET").bytes()
        << QStringLiteral("€ –\n");
    // A ToUnicode entry wins over the encoding for the same code.
    QTest::newRow("ToUnicode first") << PdfBuilder()
                                            .raw(turkishObject)
                                            .stream({}, toUnicode("beginbfchar <fd> <0049> endbfchar"))
                                            .stream({}, "BT (\xfd\xfe) Tj ET")
                                            .bytes()
                                     << QStringLiteral("Iş\n");
}

void TestPdfText::differencesThroughFile()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, text);
    QCOMPARE(pdf(file), text);
    // What the index gets of it, after the clean-up.
    QCOMPARE(extract(QStringLiteral("rapor.PDF"), QStringLiteral("application/octet-stream"), file), clean(text));
}

void TestPdfText::differencesArrayShapes()
{
    SimpleEncoding encoding;
    // Names count up from the last number; names before any number, codes past 255, unknown
    // names and a #-escaped name; the array ends at its "]" and at what cannot be in one.
    readEncodings("/Differences [/a 65 /B /C 254 /eth /thorn /x 66 /g7 67 /s#63edilla] /Differences[70/F 71 <</G", encoding);
    QCOMPARE(encoding.differences.value(65), QStringLiteral("B"));
    QCOMPARE(encoding.differences.value(66), QStringLiteral("C")); // /g7 names nothing known
    QCOMPARE(encoding.differences.value(67), QStringLiteral("ş"));
    QCOMPARE(encoding.differences.value(254), QStringLiteral("ð"));
    QCOMPARE(encoding.differences.value(255), QStringLiteral("þ"));
    QCOMPARE(encoding.differences.value(70), QStringLiteral("F"));
    QVERIFY(!encoding.differences.contains(71));
    QCOMPARE(encoding.differences.size(), 6);
    QVERIFY(encoding.bases.isEmpty());
    QVERIFY(byteTable(SimpleEncoding{}).empty());
    // Base names count as whole names only.
    readEncodings("/WinAnsiEncodingX /MacRomanEncoding/StandardEncoding", encoding);
    QCOMPARE(encoding.bases, (QSet<QByteArray>{"macintosh", "Adobe-Standard-Encoding"}));
    // A file of nothing but unfinished arrays is walked once, not once per array.
    SimpleEncoding hostile;
    readEncodings(QByteArray("/Differences [ 1 /a ").repeated(200'000), hostile);
    QCOMPARE(hostile.differences.size(), 1);
}

// Subset fonts number their glyphs from 1 each: one font's map must not read another's codes.
void TestPdfText::tablesPerFont_data()
{
    auto object = [](int n, const QByteArray &body) { return QByteArray::number(n) + " 0 obj\n" + body + "\nendobj\n"; };
    auto streamObject = [](int n, const QByteArray &content) {
        return QByteArray::number(n) + " 0 obj\n<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n"
               + content + "\nendstream\nendobj\n";
    };
    // Font 2 reads its codes through a ToUnicode map, font 3 through its own Differences.
    const QByteArray fonts =
        object(2, "<< /Type /Font /Subtype /Type1 /BaseFont /AAAAAA+Arial /ToUnicode 4 0 R >>")
        + object(3, "<< /Type /Font /Subtype /TrueType /BaseFont /BBBBBB+Times /Encoding << /Differences [1 /d "
                    "/udieresis /n /y /a] >> >>")
        + streamObject(4, toUnicode("7 beginbfchar <01> <004D> <02> <0065> <03> <0072> <04> <0068> <05> <0061> "
                                    "<06> <0062> <07> <0020> endbfchar"));
    const QByteArray merhaba = "<01020304050605> Tj";
    const QByteArray dunya = "<0102030405> Tj";

    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("text");
    QTest::newRow("two fonts on a page")
        << PdfBuilder()
               .raw(object(1, "<< /Type /Page /Resources << /Font << /F1 2 0 R /F2 3 0 R >> >> /Contents 6 0 R >>"))
               .raw(fonts)
               .raw(streamObject(6, "BT /F1 12 Tf " + merhaba + " 0 -14 Td /F2 12 Tf " + dunya + " ET"))
               .bytes()
        << QStringLiteral("Merhaba dünya\n");
    // The same name stands for another font on each page; resources held in their own object.
    QTest::newRow("one name, two pages")
        << PdfBuilder()
               .raw(object(1, "<< /Type /Page /Resources << /Font << /F1 2 0 R >> >> /Contents [6 0 R] >>"))
               .raw(object(8, "<< /Type /Page /Resources 9 0 R /Contents 7 0 R >>"))
               .raw(object(9, "<< /Font << /F1 3 0 R >> >>"))
               .raw(fonts)
               .raw(streamObject(6, "BT /F1 12 Tf " + merhaba + " ET"))
               .raw(streamObject(7, "BT /F1 12 Tf " + dunya + " ET"))
               .bytes()
        << QStringLiteral("Merhaba\ndünya\n");
}

void TestPdfText::tablesPerFont()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, text);
    QCOMPARE(pdf(file), text);
}

void TestPdfText::rangeBeyondUnicodeFails()
{
    const QByteArray file =
        PdfBuilder().stream({}, "BT (A) Tj ET").stream({}, toUnicode("beginbfrange <0000> <0001> <10FFFF> endbfrange")).bytes();
    QVERIFY_THROWS_EXCEPTION(Failure, pdf(file));
    // A surrogate pair written as a single destination number is far beyond it too.
    CharMap map;
    QVERIFY_THROWS_EXCEPTION(Failure, readCharMap("beginbfrange <01> <01> <D835DC00> endbfrange", map));
    // Up to U+10FFFF is fine, and an empty range makes no code at all.
    readCharMap("beginbfrange <0000> <0000> <10FFFF> <05> <04> <7FFFFFFF> endbfrange", map);
    QCOMPARE(map.codes.value(0), QString::fromUcs4(U"\U0010FFFF"));
}

void TestPdfText::filtersAndDictionaries_data()
{
    const QByteArray text = "BT (Merhaba) Tj ET";
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("result");
    QTest::newRow("stored") << PdfBuilder().stream({}, text).bytes() << QStringLiteral("Merhaba\n");
    QTest::newRow("CR LF after stream") << PdfBuilder().stream({}, text, "\r\n").bytes() << QStringLiteral("Merhaba\n");
    QTest::newRow("flate") << PdfBuilder().flate(text).bytes() << QStringLiteral("Merhaba\n");
    QTest::newRow("raw deflate") << PdfBuilder().stream("/Filter /FlateDecode", rawDeflate(text)).bytes()
                                 << QStringLiteral("Merhaba\n");
    QTest::newRow("flate in a filter array") << PdfBuilder().stream("/Filter [/FlateDecode /DCTDecode]", zlibBytes(text)).bytes()
                                             << QStringLiteral("Merhaba\n");
    QTest::newRow("filter array that does not inflate")
        << PdfBuilder().stream("/Filter [/ASCII85Decode /FlateDecode]", text).bytes() << QString();
    QTest::newRow("broken flate") << PdfBuilder().stream("/Filter /FlateDecode", "x" + text).bytes() << QString();
    QTest::newRow("truncated flate") << PdfBuilder().stream("/Filter /FlateDecode", zlibBytes(text).chopped(6)).bytes()
                                     << QString();
    QTest::newRow("DCT") << PdfBuilder().stream("/Filter /DCTDecode", text).bytes() << QString();
    QTest::newRow("other single filter, no blank") << PdfBuilder().stream("/Filter/LZWDecode", text).bytes() << QString();
    QTest::newRow("image") << PdfBuilder().stream("/Subtype /Image", text).bytes() << QString();
    QTest::newRow("image without blank") << PdfBuilder().stream("/Subtype/Image", text).bytes() << QString();
    QTest::newRow("flate image") << PdfBuilder().flate(text, "/Subtype /Image").bytes() << QString();
    QTest::newRow("only images") << PdfBuilder().stream("/Subtype /Image /Filter /DCTDecode", "\xff\xd8 BT (x) Tj ET")
                                        .flate("BT (y) Tj ET", "/Type /XObject /Subtype /Image")
                                        .bytes()
                                 << QString();
    QTest::newRow("streams in file order")
        << PdfBuilder().flate("BT (bir) Tj ET").stream("/Subtype /Image", text).stream({}, "BT (iki) Tj ET").bytes()
        << QStringLiteral("bir\niki\n");
}

void TestPdfText::filtersAndDictionaries()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, result);
    QCOMPARE(pdf(file), result);
}

void TestPdfText::dictionaryWindow()
{
    // The dictionary is found by the last "obj" before the content; from 4,000 characters away
    // on, the stream counts as having none and is read as stored.
    auto fileWithGap = [](int distance) {
        const QByteArray head = "obj\n<< /Filter /FlateDecode /Pad (";
        const QByteArray tail = ") >>\nstream\n";
        const QByteArray pad(distance - head.size() - tail.size(), 'p');
        return QByteArray("%PDF-1.4\n1 0 ") + head + pad + tail + "BT (duz) Tj ET\nendstream\nendobj\n";
    };
    QCOMPARE(pdf(fileWithGap(kDictWindow - 1)), QString()); // flate that does not inflate: dropped
    QCOMPARE(pdf(fileWithGap(kDictWindow)), QStringLiteral("duz\n"));
    QCOMPARE(pdf(fileWithGap(kDictWindow + 3000)), QStringLiteral("duz\n"));

    // The last "obj" counts, the one of "endobj" too: the filter of the object before does not
    // reach a stream that has no header of its own.
    const QByteArray file = "%PDF-1.4\n1 0 obj\n<< /Filter /DCTDecode >>\nendobj\n<< >>\nstream\nBT (A) Tj ET\nendstream\n";
    QCOMPARE(pdf(file), QStringLiteral("A\n"));
}

void TestPdfText::scanEnds()
{
    // The second stream has no endstream: the scan ends there, the first one is still read.
    QByteArray file = PdfBuilder().stream({}, "BT (A) Tj ET").bytes() + "9 0 obj\n<< >>\nstream\nBT (B) Tj ET\n";
    QCOMPARE(pdf(file), QStringLiteral("A\n"));
    // "stream" not followed by a line break does not start a stream.
    file = "1 0 obj\n<< >>\nstream BT (A) Tj ET\nendstream\nendobj\n";
    QCOMPARE(pdf(file), QString());
    QCOMPARE(pdf({}), QString());
    QCOMPARE(pdf("not a pdf at all"), QString());
}

void TestPdfText::inflateForms()
{
    const QByteArray data = QByteArray("Türkçe metin ").repeated(500);
    QCOMPARE(pdfdetail::inflate(zlibBytes(data)), data);
    QCOMPARE(pdfdetail::inflate(rawDeflate(data)), data);
    QCOMPARE(pdfdetail::inflate(zlibBytes(data) + "\r\ngarbage after the end"), data);
    QCOMPARE(pdfdetail::inflate(zlibBytes(data), 1000), data.left(1000));
    QCOMPARE(pdfdetail::inflate(QByteArray()), QByteArray());
    QCOMPARE(pdfdetail::inflate(data), QByteArray());
}

void TestPdfText::flateBombIsCapped()
{
    // 17 MiB of blanks inflate from a few kilobytes; the reader keeps the first 16 MiB only.
    const QByteArray content = "BT (A) Tj ET" + QByteArray(17 << 20, ' ') + "BT (B) Tj ET";
    const QByteArray packed = zlibBytes(content);
    QVERIFY(packed.size() < 100 * 1024);
    QCOMPARE(pdf(PdfBuilder().stream("/Filter /FlateDecode", packed).bytes()), QStringLiteral("A\n"));
    QCOMPARE(pdfdetail::inflate(packed).size(), Limits{}.streamBytes);
}

void TestPdfText::fileInflateBudget()
{
    Limits limits;
    limits.fileBytes = 2500;
    const QByteArray pad(985, ' ');
    PdfBuilder builder;
    for (const char *word : {"(bir)", "(iki)", "(uc)"})
        builder.flate(pad + "BT " + word + " Tj ET"); // about 1,000 bytes each
    // Two streams fit; the third gets the last 500 bytes (blanks only).
    QCOMPARE(readPdf(builder.bytes(), limits), QStringLiteral("bir\niki\n"));
    limits.fileBytes = 3000;
    QCOMPARE(readPdf(builder.bytes(), limits), QStringLiteral("bir\niki\nuc\n"));
}

void TestPdfText::mapEntryCap()
{
    CharMap map;
    readCharMap("beginbfchar <01> <0041> <02> <0042> endbfchar beginbfrange <10> <20> <0061> endbfrange", map, 5);
    QCOMPARE(map.entriesSet, 5);
    QCOMPARE(map.codes.size(), 5);
    QCOMPARE(map.codes.value(0x12), QStringLiteral("c"));
    QVERIFY(!map.codes.contains(0x13));
    // The cap counts every entry set, so the same range repeated cannot keep the reader busy.
    CharMap repeated;
    readCharMap("beginbfrange " + QByteArray("<0000> <1388> <0041>\n").repeated(200) + "endbfrange", repeated);
    QCOMPARE(repeated.entriesSet, Limits{}.mapEntries);
}

void TestPdfText::outputLimit()
{
    // 300 shows of 1,000 characters: the reader stops after the show that passes 204,800.
    const QByteArray show = "(" + QByteArray(1000, 'a') + ") Tj\n";
    const QByteArray file = PdfBuilder().flate("BT " + show.repeated(300) + " ET").flate("BT (SON) Tj ET").bytes();
    const QString text = pdf(file);
    QCOMPARE(text.size(), 205'000);
    QVERIFY(!text.contains(u'S'));
    // Exactly at the limit the reader goes on, and stops right after the token that passes it.
    Limits limits;
    limits.maxChars = 3000;
    QCOMPARE(readPdf(PdfBuilder().stream({}, "BT " + show.repeated(3)).stream({}, "BT (SON) Tj ET").bytes(), limits),
             QString(3000, u'a') + QStringLiteral("SON"));
}

void TestPdfText::longMapEntriesStayBounded()
{
    // One byte maps to 2,000 characters; a 200 KB string would make 400 million of them.
    const QByteArray dest = "<" + QByteArray("0078").repeated(2000) + ">";
    const QByteArray file = PdfBuilder()
                                .stream({}, toUnicode("beginbfchar <61> " + dest + " endbfchar"))
                                .stream({}, "BT (" + QByteArray(200'000, 'a') + ") (" + QByteArray(200'000, 'a') + ") ET")
                                .stream({}, "BT (" + QByteArray(200'000, 'a') + ") Tj ET")
                                .bytes();
    const QString text = pdf(file);
    QVERIFY(text.size() > kMaxChars);
    QVERIFY(text.size() <= 2 * kMaxChars + 2);
    QVERIFY(text.startsWith(u"\nxxxx"));
}

void TestPdfText::longMapEntryAfterFullOutputStaysBounded()
{
    // The output already holds nearly the limit when a string whose one code maps to 100
    // characters is shown with "'": the string may pass its own limit by one unit only.
    const QByteArray dest = "<" + QByteArray("0078").repeated(100) + ">";
    const QByteArray file = PdfBuilder()
                                .stream({}, toUnicode("beginbfchar <61> " + dest + " endbfchar"))
                                .stream({}, "BT (" + QByteArray(39, 'b') + ") Tj (ba) ' ET")
                                .bytes();
    Limits limits;
    limits.maxChars = 40;
    const QString text = readPdf(file, limits);
    QVERIFY2(text.size() <= 2 * limits.maxChars + 2, qPrintable(QString::number(text.size())));
    QVERIFY(text.startsWith(QString(39, u'b') + u'\n' + u'b' + QString(40, u'x')));
}

void TestPdfText::reinflatedStreamsMatchHeldOnes()
{
    PdfBuilder builder;
    for (int i = 0; i < 20; ++i)
        builder.flate("BT <00" + QByteArray::number(10 + i) + "> Tj (" + QByteArray::number(i) + ") Tj ET");
    builder.flate(toUnicode("beginbfrange <0010> <0029> <0041> endbfrange"));
    Limits limits;
    const QString held = readPdf(builder.bytes(), limits);
    limits.cachedBytes = 0;
    QCOMPARE(readPdf(builder.bytes(), limits), held);
    QVERIFY(held.startsWith(QStringLiteral("A0\nB1\n")));
}

void TestPdfText::hostileShapesFinish_data()
{
    // Inputs that make a naive scanner rescan from the start at every step. Each must come back
    // promptly (a quadratic walk over 2 MB would not finish within the test's time).
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("open parentheses") << PdfBuilder().stream({}, "BT " + QByteArray(2 << 20, '(') + " ET").bytes();
    QTest::newRow("open angle brackets") << PdfBuilder().stream({}, "BT " + QByteArray("<0a").repeated(700'000) + " ET").bytes();
    QTest::newRow("stream keywords without line break") << QByteArray("1 0 obj\n") + QByteArray("stream ").repeated(300'000);
    QTest::newRow("many tiny streams far from obj")
        << QByteArray("1 0 obj\n") + QByteArray(5000, ' ') + QByteArray("stream\nBT\nendstream").repeated(100'000);
    QTest::newRow("obj everywhere") << QByteArray("obj").repeated(300'000) + "stream\nBT (A) Tj ET\nendstream";
    QTest::newRow("unclosed sections")
        << PdfBuilder().stream({}, QByteArray("beginbfchar <").repeated(200'000) + QByteArray("beginbfrange <1>").repeated(100'000)).bytes();
    QTest::newRow("unclosed arrays in ranges")
        << PdfBuilder().stream({}, "beginbfrange " + QByteArray("<1> <2> [").repeated(200'000) + " endbfrange").bytes();
}

void TestPdfText::hostileShapesFinish()
{
    QFETCH(QByteArray, file);
    const QString text = pdf(file);
    QVERIFY(text.size() <= 2 * kMaxChars + 2);
}

QTEST_GUILESS_MAIN(TestPdfText)
#include "test_pdf_text.moc"
