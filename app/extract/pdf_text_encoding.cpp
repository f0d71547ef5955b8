// The one-byte codes of simple fonts: the glyph names of /Differences arrays and the base
// encodings a file names. Like the character map, one table serves the whole file.

#include "extract/pdf_text_internal.h"

#include <QStringDecoder>

#include <string_view>
#include <utility>

namespace AttachmentText::pdfdetail {
namespace {

constexpr size_t kMaxNameLength = 127; // PDF's own limit on names; longer ones are not glyph names

// Glyph names of the standard glyph list that are neither a single letter nor a letter with an
// accent (those are composed below): ASCII, Latin-1 and the Latin letters of their own shape,
// punctuation, signs and ligatures.
constexpr std::pair<std::string_view, char16_t> kGlyphs[] = {
    {"space", 0x20}, {"exclam", 0x21}, {"quotedbl", 0x22}, {"numbersign", 0x23}, {"dollar", 0x24},
    {"percent", 0x25}, {"ampersand", 0x26}, {"quotesingle", 0x27}, {"parenleft", 0x28},
    {"parenright", 0x29}, {"asterisk", 0x2A}, {"plus", 0x2B}, {"comma", 0x2C}, {"hyphen", 0x2D},
    {"period", 0x2E}, {"slash", 0x2F}, {"zero", 0x30}, {"one", 0x31}, {"two", 0x32}, {"three", 0x33},
    {"four", 0x34}, {"five", 0x35}, {"six", 0x36}, {"seven", 0x37}, {"eight", 0x38}, {"nine", 0x39},
    {"colon", 0x3A}, {"semicolon", 0x3B}, {"less", 0x3C}, {"equal", 0x3D}, {"greater", 0x3E},
    {"question", 0x3F}, {"at", 0x40}, {"bracketleft", 0x5B}, {"backslash", 0x5C},
    {"bracketright", 0x5D}, {"asciicircum", 0x5E}, {"underscore", 0x5F}, {"grave", 0x60},
    {"braceleft", 0x7B}, {"bar", 0x7C}, {"braceright", 0x7D}, {"asciitilde", 0x7E},
    {"nbspace", 0xA0}, {"exclamdown", 0xA1}, {"cent", 0xA2}, {"sterling", 0xA3}, {"currency", 0xA4},
    {"yen", 0xA5}, {"brokenbar", 0xA6}, {"section", 0xA7}, {"dieresis", 0xA8}, {"copyright", 0xA9},
    {"ordfeminine", 0xAA}, {"guillemotleft", 0xAB}, {"guillemetleft", 0xAB}, {"logicalnot", 0xAC},
    {"sfthyphen", 0xAD}, {"registered", 0xAE}, {"macron", 0xAF}, {"degree", 0xB0},
    {"plusminus", 0xB1}, {"twosuperior", 0xB2}, {"threesuperior", 0xB3}, {"acute", 0xB4},
    {"mu", 0xB5}, {"paragraph", 0xB6}, {"periodcentered", 0xB7}, {"middot", 0xB7}, {"cedilla", 0xB8},
    {"onesuperior", 0xB9}, {"ordmasculine", 0xBA}, {"guillemotright", 0xBB}, {"guillemetright", 0xBB},
    {"onequarter", 0xBC}, {"onehalf", 0xBD}, {"threequarters", 0xBE}, {"questiondown", 0xBF},
    {"AE", 0xC6}, {"Eth", 0xD0}, {"multiply", 0xD7}, {"Oslash", 0xD8}, {"Thorn", 0xDE},
    {"germandbls", 0xDF}, {"ae", 0xE6}, {"eth", 0xF0}, {"divide", 0xF7}, {"oslash", 0xF8},
    {"thorn", 0xFE}, {"Dcroat", 0x110}, {"dcroat", 0x111}, {"Hbar", 0x126}, {"hbar", 0x127},
    {"Idot", 0x130}, {"dotlessi", 0x131}, {"IJ", 0x132}, {"ij", 0x133}, {"kgreenlandic", 0x138},
    {"Ldot", 0x13F}, {"ldot", 0x140}, {"Lslash", 0x141}, {"lslash", 0x142}, {"napostrophe", 0x149},
    {"Eng", 0x14A}, {"eng", 0x14B}, {"OE", 0x152}, {"oe", 0x153}, {"Tbar", 0x166}, {"tbar", 0x167},
    {"longs", 0x17F}, {"florin", 0x192}, {"dotlessj", 0x237}, {"circumflex", 0x2C6}, {"caron", 0x2C7},
    {"breve", 0x2D8}, {"dotaccent", 0x2D9}, {"ring", 0x2DA}, {"ogonek", 0x2DB}, {"tilde", 0x2DC},
    {"hungarumlaut", 0x2DD}, {"figuredash", 0x2012}, {"endash", 0x2013}, {"emdash", 0x2014},
    {"quoteleft", 0x2018}, {"quoteright", 0x2019}, {"quotesinglbase", 0x201A},
    {"quotereversed", 0x201B}, {"quotedblleft", 0x201C}, {"quotedblright", 0x201D},
    {"quotedblbase", 0x201E}, {"dagger", 0x2020}, {"daggerdbl", 0x2021}, {"bullet", 0x2022},
    {"ellipsis", 0x2026}, {"perthousand", 0x2030}, {"minute", 0x2032}, {"second", 0x2033},
    {"guilsinglleft", 0x2039}, {"guilsinglright", 0x203A}, {"fraction", 0x2044}, {"lira", 0x20A4},
    {"Euro", 0x20AC}, {"trademark", 0x2122}, {"minus", 0x2212}, {"ff", 0xFB00}, {"fi", 0xFB01},
    {"fl", 0xFB02}, {"ffi", 0xFB03}, {"ffl", 0xFB04},
};

// Letter-and-accent names ("gbreve", "Idotaccent", "scedilla") are the letter followed by the
// combining mark, composed. "commaaccent" is a comma below where such a letter exists, else a
// cedilla (the list's Gcommaaccent is G with cedilla).
constexpr std::pair<std::string_view, char16_t> kAccents[] = {
    {"acute", 0x301}, {"grave", 0x300}, {"circumflex", 0x302}, {"tilde", 0x303}, {"macron", 0x304},
    {"breve", 0x306}, {"dotaccent", 0x307}, {"dieresis", 0x308}, {"ring", 0x30A},
    {"hungarumlaut", 0x30B}, {"caron", 0x30C}, {"commaaccent", 0x326}, {"cedilla", 0x327},
    {"ogonek", 0x328},
};

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The value of hex digits, at most six of them; -1 when they are not all hex digits.
qint64 hexNumber(std::string_view digits)
{
    if (digits.empty() || digits.size() > 6)
        return -1;
    qint64 value = 0;
    for (const char c : digits) {
        const int d = hexDigit(c);
        if (d < 0)
            return -1;
        value = value * 16 + d;
    }
    return value;
}

bool scalar(qint64 code)
{
    return code >= 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
}

QString composed(char letter, char16_t mark)
{
    const QChar pair[] = {QChar(char16_t(letter)), QChar(mark)};
    const QString text = QString(pair, 2).normalized(QString::NormalizationForm_C);
    return text.size() == 1 ? text : QString();
}

// One component of a glyph name (no "." suffix, no "_"); null when the name is not known.
QString component(std::string_view name)
{
    for (const auto &[glyph, code] : kGlyphs) {
        if (glyph == name)
            return QString(QChar(code));
    }
    if (name.size() == 1 && isLetter(name[0]))
        return QString(QChar(char16_t(name[0])));
    // uniXXXX, one or more groups of four hex digits; uXXXX to uXXXXXX.
    if (name.size() >= 7 && name.substr(0, 3) == "uni" && (name.size() - 3) % 4 == 0) {
        QString text;
        for (size_t at = 3; at < name.size(); at += 4) {
            const qint64 code = hexNumber(name.substr(at, 4));
            if (!scalar(code))
                return {};
            text += QChar(char16_t(code));
        }
        return text;
    }
    if (name.size() >= 5 && name.size() <= 7 && name[0] == 'u') {
        const qint64 code = hexNumber(name.substr(1));
        if (!scalar(code))
            return {};
        const char32_t c = char32_t(code);
        return QString::fromUcs4(&c, 1);
    }
    if (name.size() > 1 && isLetter(name[0])) {
        const std::string_view accent = name.substr(1);
        for (const auto &[suffix, mark] : kAccents) {
            if (suffix != accent)
                continue;
            QString text = composed(name[0], mark);
            if (text.isEmpty() && mark == 0x326)
                text = composed(name[0], 0x327);
            return text;
        }
    }
    return {};
}

bool isDelimiter(char c)
{
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}'
           || c == '/' || c == '%';
}

// A name token at s[i] (just after its "/"), with its #xx escapes resolved; i ends after it.
QByteArray nameAt(std::string_view s, size_t &i)
{
    QByteArray name;
    while (i < s.size() && !isSpace(s[i]) && !isDelimiter(s[i])) {
        if (s[i] == '#' && i + 2 < s.size() && hexDigit(s[i + 1]) >= 0 && hexDigit(s[i + 2]) >= 0) {
            name += char(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2]));
            i += 3;
        } else {
            name += s[i++];
        }
    }
    return name;
}

// Reads one /Differences array starting at s[i] (after the key); returns where it stopped.
size_t readDifferences(std::string_view s, size_t i, SimpleEncoding &encoding)
{
    while (i < s.size() && isSpace(s[i]))
        ++i;
    if (i >= s.size() || s[i] != '[')
        return i;
    ++i;
    qint64 code = -1; // no code yet: names before the first number belong to none
    while (i < s.size()) {
        const char c = s[i];
        if (isSpace(c)) {
            ++i;
        } else if (c >= '0' && c <= '9') {
            qint64 value = 0;
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
                value = qMin<qint64>(value * 10 + (s[i] - '0'), 1'000'000);
                ++i;
            }
            code = value;
        } else if (c == '/') {
            ++i;
            const QByteArray name = nameAt(s, i);
            if (code >= 0 && code <= 255) {
                const QString text = name.size() <= qsizetype(kMaxNameLength) ? glyphText(name) : QString();
                if (!text.isNull())
                    encoding.differences.insert(int(code), text);
            }
            if (code >= 0)
                ++code;
        } else {
            // "]" ends the array; anything else does not belong in one and ends it too.
            return c == ']' ? i + 1 : i;
        }
    }
    return i;
}

bool endsName(std::string_view s, size_t at)
{
    return at >= s.size() || isSpace(s[at]) || isDelimiter(s[at]);
}

constexpr std::pair<std::string_view, const char *> kBases[] = {
    {"/WinAnsiEncoding", "windows-1252"},
    {"/MacRomanEncoding", "macintosh"},
    {"/StandardEncoding", "Adobe-Standard-Encoding"},
};

} // namespace

QString glyphText(QByteArrayView nameIn)
{
    std::string_view name(nameIn.data(), size_t(nameIn.size()));
    name = name.substr(0, name.find('.'));
    if (name.empty())
        return {};
    QString text;
    while (true) {
        const size_t cut = name.find('_');
        const QString part = component(name.substr(0, cut));
        if (part.isNull())
            return {};
        text += part;
        if (cut == std::string_view::npos)
            return text;
        name.remove_prefix(cut + 1);
    }
}

void readEncodings(QByteArrayView text, SimpleEncoding &encoding)
{
    const std::string_view s(text.data(), size_t(text.size()));
    constexpr std::string_view key = "/Differences";
    size_t at = 0;
    // Each array is read from where the previous one stopped, so the text is walked once.
    while ((at = s.find(key, at)) != std::string_view::npos) {
        at += key.size();
        if (endsName(s, at))
            at = readDifferences(s, at, encoding);
    }
    for (const auto &[name, charset] : kBases) {
        size_t pos = 0;
        while ((pos = s.find(name, pos)) != std::string_view::npos) {
            pos += name.size();
            if (endsName(s, pos)) {
                encoding.bases.insert(QByteArray(charset));
                break;
            }
        }
    }
}

std::vector<QString> byteTable(const SimpleEncoding &encoding)
{
    // One base for every byte the arrays leave alone, but only when the file names one alone:
    // fonts that disagree keep the plain byte values, as a file that names none.
    const bool oneBase = encoding.bases.size() == 1;
    if (encoding.differences.isEmpty() && !oneBase)
        return {};
    std::vector<QString> table(256);
    QStringDecoder base;
    if (oneBase)
        base = QStringDecoder(encoding.bases.begin()->constData(), QStringDecoder::Flag::Stateless);
    for (int code = 0; code < 256; ++code) {
        const auto it = encoding.differences.constFind(code);
        if (it != encoding.differences.constEnd()) {
            table[size_t(code)] = *it;
            continue;
        }
        const char byte = char(code);
        QString text = base.isValid() ? base.decode(QByteArrayView(&byte, 1)) : QString();
        const bool decoded = text.size() == 1 && text[0] != QChar::ReplacementCharacter;
        table[size_t(code)] = decoded ? text : QString(QChar(char16_t(code)));
    }
    return table;
}

} // namespace AttachmentText::pdfdetail
