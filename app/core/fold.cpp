#include "fold.h"

#include <QChar>

namespace {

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
