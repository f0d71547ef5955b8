/*
 * Turns the raw bytes of a signature file into text by weighing evidence in turn. Each step of
 * decodeSignatureHtmlFile() returns as soon as it applies, so the order of the steps is their
 * precedence: mark, declared label, strict UTF-8, Turkish table. The single-byte decoder at the
 * end takes any byte, so no input is refused and a wrong guess shows as odd characters, not as an
 * error. Nothing is kept between calls.
 */
#include "signature/signature_html_file.h"

#include <QStringDecoder>
#include <cctype>
#include <optional>

namespace sigfile {
namespace {

enum class Charset { none, utf8, windows1254, windows1252 };

// windows-1252 at 0x80..0x9F (the bytes it leaves undefined read as the C1 control of that
// number, as browsers read them).
constexpr char16_t kHigh1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Maps each byte to one UTF-16 unit, so it cannot fail. Starting from the byte's own number is
// right for ASCII and 0xA0..0xFF, where Latin-1 and Unicode agree; the rest is exceptions. 0xFD is
// ı with turkish set and ý without.
QString decodeWindows(const QByteArray &bytes, bool turkish)
{
    QString out;
    out.reserve(bytes.size());
    for (char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        char16_t c = b;
        if (b >= 0x80 && b <= 0x9F) {
            c = kHigh1252[b - 0x80];
            if (turkish && (b == 0x8E || b == 0x9E)) // no Ž ž in the Turkish page
                c = b;
        } else if (turkish) {
            switch (b) {
            case 0xD0: c = 0x011E; break; // Ğ
            case 0xDD: c = 0x0130; break; // İ
            case 0xDE: c = 0x015E; break; // Ş
            case 0xF0: c = 0x011F; break; // ğ
            case 0xFD: c = 0x0131; break; // ı
            case 0xFE: c = 0x015F; break; // ş
            default: break;
            }
        }
        out += QChar(c);
    }
    return out;
}

// Compares whole labels in lower case only; declaredCharset() lowers them first.
Charset charsetOfLabel(const QByteArray &label)
{
    // The UTF-16 labels count as UTF-8: a label found by searching for single-byte text shows that
    // the file is not in UTF-16.
    static const char *const utf8[] = {"utf-8", "utf8", "unicode-1-1-utf-8", "utf-16", "utf-16le", "utf-16be", "unicode"};
    static const char *const turkish[] = {"windows-1254", "cp1254", "x-cp1254", "iso-8859-9", "iso8859-9", "iso_8859-9",
                                          "latin5", "l5", "csisolatin5", "iso-ir-148", "iso88599"};
    static const char *const western[] = {"windows-1252", "cp1252", "x-cp1252", "iso-8859-1", "iso8859-1", "iso_8859-1",
                                          "latin1", "l1", "us-ascii", "ascii", "ansi_x3.4-1968", "cp819", "ibm819",
                                          "csisolatin1", "iso-ir-100", "iso88591"};
    for (const char *name : utf8)
        if (label == name)
            return Charset::utf8;
    for (const char *name : turkish)
        if (label == name)
            return Charset::windows1254;
    for (const char *name : western)
        if (label == name)
            return Charset::windows1252;
    return Charset::none;
}

// The first charset=… of the file's start that names a charset we read.
Charset declaredCharset(const QByteArray &bytes)
{
    const QByteArray head = bytes.left(1024).toLower();
    qsizetype at = 0;
    while ((at = head.indexOf("charset", at)) >= 0) {
        // Moving past the word before any test makes every turn of the loop advance.
        at += 7;
        qsizetype i = at;
        while (i < head.size() && (head.at(i) == ' ' || head.at(i) == '\t' || head.at(i) == '\n' || head.at(i) == '\r'))
            ++i;
        if (i >= head.size() || head.at(i) != '=')
            continue;
        ++i;
        // The quote may be absent, as inside a content attribute, or open the value, as in
        // charset="utf-8".
        while (i < head.size() && (head.at(i) == ' ' || head.at(i) == '"' || head.at(i) == '\'' || head.at(i) == '\t'))
            ++i;
        qsizetype end = i;
        while (end < head.size() && (std::isalnum(static_cast<unsigned char>(head.at(end))) || head.at(end) == '-' ||
                                     head.at(end) == '_' || head.at(end) == '.' || head.at(end) == ':'))
            ++end;
        // An unknown label does not end the search; a later one may still decide.
        if (const Charset found = charsetOfLabel(head.mid(i, end - i)); found != Charset::none)
            return found;
    }
    return Charset::none;
}

std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end an error instead of something kept for a next
    // call.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // The conversion runs when the result becomes a QString, so this must come before hasError().
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace
} // namespace sigfile

QString decodeSignatureHtmlFile(const QByteArray &bytes)
{
    using namespace sigfile;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QStringDecoder(QStringConverter::Utf8).decode(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringConverter::Utf16LE).decode(bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringConverter::Utf16BE).decode(bytes.mid(2));
    switch (declaredCharset(bytes)) {
    // A declared UTF-8 is believed: bad bytes become replacement characters and do not lead to the
    // Turkish table.
    case Charset::utf8: return QStringDecoder(QStringConverter::Utf8).decode(bytes);
    case Charset::windows1254: return decodeWindows(bytes, true);
    case Charset::windows1252: return decodeWindows(bytes, false);
    case Charset::none: break;
    }
    if (std::optional<QString> text = strictUtf8(bytes))
        return *text;
    return decodeWindows(bytes, true);
}
