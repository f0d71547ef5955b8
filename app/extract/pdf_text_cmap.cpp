// ToUnicode character maps: the bfchar and bfrange sections of every map in the file go into one
// code map.

#include "core/failure.h"
#include "extract/pdf_text_internal.h"

#include <string_view>

namespace AttachmentText::pdfdetail {
namespace {

constexpr quint32 kMaxStoredCode = 0xFFFF; // one- and two-byte codes are all a string can spell

// The value of hex digits; false when it does not fit 64 bits.
bool hexValue(std::string_view digits, quint64 &value)
{
    value = 0;
    for (char c : digits) {
        // The top four bits must be free before the next digit is shifted in. Sixteen significant
        // digits fit and a seventeenth fails, while leading zeros cost nothing.
        if (value >> 60)
            return false;
        value = value * 16 + quint64(hexDigit(c));
    }
    return true;
}

// "<" hex digits ">" at s[i]; on success i is just after it.
bool hexString(std::string_view s, size_t &i, std::string_view &digits)
{
    if (i >= s.size() || s[i] != '<')
        return false;
    size_t j = i + 1;
    while (j < s.size() && hexDigit(s[j]) >= 0)
        ++j;
    // Empty brackets, a space among the digits or a missing ">" all refuse the token, and i stays
    // where it was.
    if (j == i + 1 || j >= s.size() || s[j] != '>')
        return false;
    digits = s.substr(i + 1, j - i - 1);
    i = j + 1;
    return true;
}

void skipSpace(std::string_view s, size_t &i)
{
    while (i < s.size() && isSpace(s[i]))
        ++i;
}

// Both section readers store through one writer, so they draw on the same entry limit. The count
// lives in the map and carries over when several streams are read into it. It counts writes, so a
// code that is set twice uses two entries.
class MapWriter {
public:
    MapWriter(CharMap &map, int maxEntries) : map_(map), maxEntries_(maxEntries) {}

    void set(quint64 code, QString text)
    {
        if (code > kMaxStoredCode || map_.entriesSet >= maxEntries_)
            return;
        ++map_.entriesSet;
        map_.codes.insert(quint32(code), std::move(text));
    }
    bool full() const { return map_.entriesSet >= maxEntries_; }

private:
    CharMap &map_;
    int maxEntries_;
};

// Neither readCharMap nor readPdf catches this, so it ends the reading of the whole PDF, not just
// of one range.
[[noreturn]] void beyondUnicode()
{
    throw Failure(QStringLiteral("PDF dosyasındaki karakter eşlemesi geçersiz bir karakter kodu içeriyor."));
}

QString codePoint(quint64 code)
{
    if (code > 0x10FFFF)
        beyondUnicode();
    if (code <= 0xFFFF)
        return QString(QChar(char16_t(code)));
    // Above 0xFFFF the text is a surrogate pair: 0x1F600 becomes D83D DE00.
    const char32_t c = char32_t(code);
    return QString::fromUcs4(&c, 1);
}

void readCharSection(std::string_view s, CharMap &map, MapWriter &writer)
{
    size_t i = 0;
    while ((i = s.find('<', i)) != std::string_view::npos) {
        size_t j = i;
        std::string_view src, dst;
        if (!hexString(s, j, src)) {
            ++i;
            continue;
        }
        skipSpace(s, j);
        if (!hexString(s, j, dst)) {
            ++i;
            continue;
        }
        // The width comes from the digits as written, not from the value: <0041> marks the map
        // wide, <41> does not. Nothing here resets the mark.
        if (src.size() >= 4)
            map.wide = true;
        quint64 code = 0;
        if (hexValue(src, code))
            writer.set(code, utf16Hex(QByteArrayView(dst.data(), qsizetype(dst.size()))));
        i = j;
    }
}

// An entry has one of two forms. <20> <22> <0041> counts upwards and gives A, B and C to 0x20,
// 0x21 and 0x22; <20> <21> [<0041> <00420043>] gives 0x20 the text A and 0x21 the text BC.
void readRangeSection(std::string_view s, CharMap &map, MapWriter &writer)
{
    size_t i = 0;
    size_t close = 0; // the next "]" ahead, npos when there is none
    while ((i = s.find('<', i)) != std::string_view::npos) {
        size_t j = i;
        std::string_view lowDigits, highDigits, dst;
        bool array = false;
        if (!hexString(s, j, lowDigits)) {
            ++i;
            continue;
        }
        skipSpace(s, j);
        if (!hexString(s, j, highDigits)) {
            ++i;
            continue;
        }
        skipSpace(s, j);
        if (j < s.size() && s[j] == '[') {
            // Positions only grow, so one "]" found ahead serves every array that starts before it.
            if (close != std::string_view::npos && close <= j)
                close = s.find(']', j + 1);
            if (close == std::string_view::npos) {
                ++i;
                continue;
            }
            dst = s.substr(j + 1, close - j - 1);
            array = true;
            j = close + 1;
        } else if (!hexString(s, j, dst)) {
            ++i;
            continue;
        }
        // The entry is consumed before its values are checked, so each continue below drops it
        // whole.
        i = j;

        if (lowDigits.size() >= 4)
            map.wide = true;
        quint64 low = 0, high = 0;
        // A bound beyond 64 bits only names codes no string can spell.
        if (!hexValue(lowDigits, low) || !hexValue(highDigits, high) || high < low)
            continue;
        // high is at least low here, so the subtraction cannot wrap. This bounds the work that a
        // single entry can ask for.
        if (high - low > quint64(kMaxRangeWidth))
            continue;
        if (array) {
            size_t k = 0;
            quint64 code = low;
            std::string_view digits;
            // The shorter side decides: codes without a string stay unset, and strings beyond high
            // are ignored. Only a well-formed string advances the code.
            while (code <= high && (k = dst.find('<', k)) != std::string_view::npos) {
                if (!hexString(dst, k, digits)) {
                    ++k;
                    continue;
                }
                writer.set(code, utf16Hex(QByteArrayView(digits.data(), qsizetype(digits.size()))));
                ++code;
            }
            continue;
        }
        quint64 first = 0;
        // first is bounded before the width is added, so the sum cannot overflow. A range of three
        // codes starting at 0x10FFFE would end at 0x110000 and throws, even when the map is
        // already full.
        if (!hexValue(dst, first) || first > 0x10FFFF || first + (high - low) > 0x10FFFF)
            beyondUnicode();
        // set would refuse every entry anyway; this saves building the strings.
        if (writer.full())
            continue;
        for (quint64 code = low; code <= high && code <= kMaxStoredCode; ++code)
            writer.set(code, codePoint(first + code - low));
    }
}

} // namespace

// Each four digits become one UTF-16 unit, so D83DDE00 comes out as a surrogate pair. An odd count
// is padded on the left: 041 reads as 0041.
QString utf16Hex(QByteArrayView digitsIn)
{
    QByteArray digits = digitsIn.toByteArray();
    if (digits.size() % 2)
        digits.prepend('0');
    QString text;
    const qsizetype groups = digits.size() / 4;
    auto unit = [&digits](qsizetype at, qsizetype count) {
        char16_t v = 0;
        for (qsizetype k = 0; k < count; ++k)
            v = char16_t(v * 16 + qMax(0, hexDigit(digits[at + k])));
        return QChar(v);
    };
    // After padding, only zero or two digits can get here: 41 gives A, and no digits give empty
    // text.
    if (groups == 0) {
        if (digits.size() == 2)
            text += unit(0, 2);
        return text;
    }
    text.reserve(groups);
    for (qsizetype g = 0; g < groups; ++g)
        text += unit(g * 4, 4);
    return text;
}

// Adds to whatever the map already holds, which lets readPdf collect many streams in one map.
void readCharMap(QByteArrayView stream, CharMap &map, int maxEntries)
{
    const std::string_view s(stream.data(), size_t(stream.size()));
    MapWriter writer(map, maxEntries);
    // All character sections first, then all range sections; later entries replace earlier ones.
    auto sections = [&s](std::string_view begin, std::string_view end, auto &&read) {
        size_t pos = 0;
        while (true) {
            const size_t b = s.find(begin, pos);
            if (b == std::string_view::npos)
                return;
            const size_t e = s.find(end, b + begin.size());
            // A section without its end keyword is not read and stops the search for its kind; the
            // sections before it are already stored.
            if (e == std::string_view::npos)
                return;
            read(s.substr(b + begin.size(), e - b - begin.size()));
            pos = e + end.size();
        }
    };
    sections("beginbfchar", "endbfchar", [&](std::string_view sec) { readCharSection(sec, map, writer); });
    sections("beginbfrange", "endbfrange", [&](std::string_view sec) { readRangeSection(sec, map, writer); });
}

} // namespace AttachmentText::pdfdetail
