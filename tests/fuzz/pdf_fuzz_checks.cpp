/*
 * Reads one input as a PDF under four sets of limits and compares the outcomes, so that a limit
 * meant only to save memory or shorten output cannot change what is read. The first run, with
 * default limits, is the reference for the next two; the last is only held to its own bound. A
 * Failure from the reader counts as a result, while a broken rule or another standard exception
 * leaves as CheckFailure. The seeds give the fuzzer small files to start from.
 */
#include "pdf_fuzz_checks.h"

#include "core/failure.h"
#include "extract/pdf_text_internal.h"

#include <optional>
#include <string>

namespace pdffuzz {
namespace {

using AttachmentText::pdfdetail::Limits;
using AttachmentText::pdfdetail::readPdf;

// The text, or nothing when the reader ended with its own failure.
std::optional<QString> read(const QByteArray &input, const Limits &limits)
{
    try {
        return readPdf(input, limits);
    } catch (const Failure &) {
        // A refusal becomes an empty optional, so that checkInput can compare refusals between
        // runs as it compares texts.
        return std::nullopt;
    } catch (const std::exception &e) {
        throw CheckFailure(std::string("unexpected exception: ") + e.what());
    }
}

void expect(bool ok, const char *what)
{
    if (!ok)
        throw CheckFailure(what);
}

QByteArray streamObject(int number, const QByteArray &dict, const QByteArray &content)
{
    // The dictionary is written as given and no /Length is added, so a seed can leave the length
    // out or state a wrong one.
    return QByteArray::number(number) + " 0 obj\n<< " + dict + " >>\nstream\n" + content + "\nendstream\nendobj\n";
}

QByteArray zlibBytes(const QByteArray &data)
{
    // qCompress puts a four-byte length before the zlib stream; a PDF filter expects the stream
    // alone.
    return qCompress(data).mid(4);
}

} // namespace

void checkInput(const QByteArray &input)
{
    const Limits full;
    const std::optional<QString> text = read(input, full);
    if (text)
        expect(text->size() <= 2 * qsizetype(full.maxChars) + 2, "output beyond its bound");

    // Streams inflated again for the text pass read like the ones held from the scan.
    Limits reinflate = full;
    reinflate.cachedBytes = 0;
    const std::optional<QString> again = read(input, reinflate);
    // This comes before the comparison of texts: once it holds, a present text means that again
    // can be dereferenced too.
    expect(again.has_value() == text.has_value(), "failure depends on the held streams");
    if (text)
        expect(*again == *text, "re-inflated streams read differently");

    // A smaller output limit gives where the full text starts, and fails alike.
    Limits shorter = full;
    shorter.maxChars = 40;
    const std::optional<QString> prefix = read(input, shorter);
    expect(prefix.has_value() == text.has_value(), "failure depends on the output limit");
    if (prefix) {
        // With maxChars at 40 the result may hold up to 82 UTF-16 units.
        expect(prefix->size() <= 2 * shorter.maxChars + 2, "short output beyond its bound");
        expect(text->startsWith(*prefix), "a smaller limit changes the text");
    }

    // Tight bounds everywhere: only that it ends within them.
    Limits tight;
    tight.streamBytes = 4096;
    tight.fileBytes = 16384;
    tight.cachedBytes = 2048;
    tight.mapEntries = 50;
    tight.maxChars = 40;
    // The outcome is not compared with the reference, since limits this small may make the reader
    // refuse a file it otherwise accepts.
    if (const std::optional<QString> small = read(input, tight))
        expect(small->size() <= 2 * tight.maxChars + 2, "tight output beyond its bound");
}

QList<QByteArray> seeds()
{
    // <D83DDE00> is a surrogate pair, one character (U+1F600) in two units. The last range spans
    // four codes, 0100 to 0103, but lists three values, so 0103 has none.
    const QByteArray cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                            "2 beginbfchar\n<0001> <015F>\n<0002> <D83DDE00>\nendbfchar\n"
                            "2 beginbfrange\n<0020> <007E> <0020>\n<0100> <0103> [<0131> <011F> <00E7>]\nendbfrange\n"
                            "endcmap end end\n";
    // Doubled backslashes leave the escapes for the PDF reader: an octal code, an escaped
    // parenthesis and line continuations. Hex strings and the four text-showing operators are
    // mixed in.
    const QByteArray content = "BT /F1 12 Tf 72 712 Td [(Mer) -20 (haba)] TJ 0 -14 Td (d\\374nya\\)\\\n) Tj T* "
                               "<00010002 0100> Tj (sat\\r\\\r\nir) ' 1 2 (iki) \" [<0041> 5 (B)] TJ (gizli) ET\n"
                               "q 1 0 0 1 0 0 cm /Im1 Do Q\n";
    QList<QByteArray> all;
    // The stated length of 10 is far shorter than the content, so endstream and /Length disagree.
    all << "%PDF-1.4\n" + streamObject(1, "/Length 10", content) + streamObject(2, {}, cmap) + "trailer\n<< >>\n%%EOF\n";
    // Object 2 inflates to plain text where its second filter expects hex digits. Object 4 loses
    // the length, the two-byte zlib header and the four-byte checksum, leaving bare deflate data.
    // Object 6 has no endstream.
    all << "%PDF-1.5\n" + streamObject(1, "/Filter /FlateDecode", zlibBytes(content))
               + streamObject(2, "/Filter [/FlateDecode /ASCIIHexDecode]", zlibBytes(cmap))
               + streamObject(3, "/Subtype /Image /Width 2 /Height 2 /Filter /DCTDecode", "\xff\xd8\xff\xe0 BT (x) Tj ET")
               + streamObject(4, "/Filter /FlateDecode", qCompress(QByteArray("BT (ham) Tj ET")).mid(6).chopped(4))
               + "5 0 obj\n<< /Type /ObjStm >>\nstream\r\nBT <48 65 6c 6c 6f> Tj ET\r\nendstream\nendobj\n"
               + "6 0 obj\n<< >>\nstream\nBT (no end) Tj\n";
    // The padding puts over 4000 bytes between the filter name and the stream keyword, and the
    // data is not deflated at all. The ranges cover 5001 and 5002 codes (hex 1388 is 5000), far
    // above the 50 map entries of the tight limits.
    all << "%PDF-1.7\n1 0 obj\n<< /Filter /FlateDecode /Pad (" + QByteArray(4000, '.') + ") >>\nstream\nBT (A) Tj ET\nendstream\n"
               + streamObject(2, {}, "beginbfrange <0000> <1388> <0041> <0000> <1389> <0041> endbfrange");
    // Simple fonts' encodings: glyph names over a base, in the file and in an object stream.
    const QByteArray encoding = "<< /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [ 208 /Gbreve 221 "
                                "/Idotaccent 222 /Scedilla 240 /gbreve 253 /dotlessi 254 /scedilla 128 /uni20BA /f_i "
                                "/a.sc /g#31 ] >>";
    // In /Differences a number sets the code of the next name and later names count on, so 128 to
    // 131 go to /uni20BA, /f_i, /a.sc and /g#31. The compiler resolves the octal escapes in the
    // shown string, so it holds raw bytes: \200 to \202 are 128 to 130. Its letter A is code 65,
    // which the encoding in the object stream renames.
    all << "%PDF-1.4\n4 0 obj\n" + encoding + "\nendobj\n"
               + streamObject(1, "/Filter /FlateDecode /Type /ObjStm",
                              zlibBytes("<< /Encoding /MacRomanEncoding /Differences [65 /scedilla /u1F600] >>"))
               + streamObject(2, {}, "BT /F1 12 Tf (\335\376 \375\360\200\201\202 A\216) Tj ET") + "trailer\n<< >>\n%%EOF\n";
    return all;
}

} // namespace pdffuzz
