/*
 * Folds text for search in two encodings through one mapping, foldCodePoint, so that UTF-16 and
 * UTF-8 forms of the same text give the same result. foldText joins surrogate pairs, foldUtf8
 * decodes and re-encodes byte sequences, and both leave out what folds to kDrop. The ASCII branch
 * of foldUtf8 repeats the rule of foldCodePoint, so the two must change together.
 */
#include "core/fold.h"

#include <QChar>

namespace {

// Lies above the last code point, U+10FFFF, so no character can collide with it.
constexpr char32_t kDrop = 0xFFFFFFFF;

// Lower-cases one code point and applies the Turkish mappings; kDrop means "drop".
inline char32_t foldCodePoint(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c; // "I" -> "ı" -> "i" ends as "i" too
    switch (c) {
    case 0x0130: // İ
    case 0x0131: // ı
    case 0x00EE: // î
    case 0x00CE: // Î
        return 'i';
    case 0x0307: // combining dot above
        return kDrop;
    default:
        break;
    }
    c = QChar::toLower(c);
    // Lists lower-case forms only, since toLower has already run: "Ş" (U+015E) arrives as U+015F
    // and leaves as "s".
    switch (c) {
    case 0x00E2: return 'a'; // â
    case 0x00E7: return 'c'; // ç
    case 0x00F6: return 'o'; // ö
    case 0x00FB: // û
    case 0x00FC: return 'u'; // ü
    case 0x011F: return 'g'; // ğ
    case 0x015F: return 's'; // ş
    default: return c;
    }
}

} // namespace

QString foldText(QStringView text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text[i].unicode();
        // An unpaired surrogate fails this test, is folded as a code point of its own and comes
        // out unchanged.
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(char16_t(c), text[i + 1].unicode());
            ++i;
        }
        const char32_t f = foldCodePoint(c);
        if (f == kDrop)
            continue;
        if (QChar::requiresSurrogates(f)) {
            out.append(QChar(QChar::highSurrogate(f)));
            out.append(QChar(QChar::lowSurrogate(f)));
        } else {
            out.append(QChar(char16_t(f)));
        }
    }
    return out;
}

namespace {

void appendUtf8(std::string &out, char32_t c)
{
    // The lead byte holds the top bits and each further byte six more: U+0444 becomes 0xD1 0x84.
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

// Decodes one well-formed UTF-8 sequence at s[i]; returns its length, 0 when malformed.
int decodeUtf8(std::string_view s, size_t i, char32_t &c)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    int len;
    // The smallest value that needs this length. It exposes overlong forms: E0 80 AF decodes to
    // 0x2F, which is below 0x800, and is refused.
    char32_t min;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2, c = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3, c = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4, c = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + size_t(len) > s.size())
        return 0;
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + size_t(k)]);
        if ((b & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (b & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return len;
}

} // namespace

std::string foldUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out.push_back(char(b >= 'A' && b <= 'Z' ? b + 32 : b));
            ++i;
            continue;
        }
        char32_t c = 0;
        const int len = decodeUtf8(text, i, c);
        // Copies one byte and moves on by one, so decoding recovers right after it: in E2 82 41
        // the first two bytes are copied and the "A" still folds to "a".
        if (len == 0) {
            out.push_back(char(b));
            ++i;
            continue;
        }
        i += size_t(len);
        const char32_t f = foldCodePoint(c);
        if (f != kDrop)
            appendUtf8(out, f);
    }
    return out;
}
