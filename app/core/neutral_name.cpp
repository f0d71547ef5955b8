/*
 * Reduces a name to visible characters on a single line. fateOf decides per code point whether it
 * stays, vanishes or turns into a blank, and neutralName walks the UTF-16 text and applies that.
 * isolatedName adds direction isolates around the result.
 */
#include "core/neutral_name.h"

namespace {

enum class Fate { keep, drop, blank };

Fate fateOf(char32_t c)
{
    // Tested before the category, since tab and line feed are control characters and would be
    // dropped, joining the words around them.
    if (c == u'\t' || c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029 || c == 0x85)
        return Fate::blank;
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
        return Fate::drop;
    default:
        break;
    }
    // Some characters draw nothing yet count as letters, such as U+3164, so the category test
    // alone would keep them.
    switch (c) {
    case 0x034F:                           // combining grapheme joiner
    case 0x115F: case 0x1160:              // Hangul fillers
    case 0x17B4: case 0x17B5:              // Khmer inherent vowels
    case 0x180B: case 0x180C: case 0x180D: // Mongolian variation selectors
    case 0x180E:                           // Mongolian vowel separator
    case 0x3164: case 0xFFA0:              // Hangul fillers
        return Fate::drop;
    default:
        return Fate::keep;
    }
}

} // namespace

QString neutralName(QStringView name)
{
    QString out;
    out.reserve(name.size());
    // Collapses only the blanks made here. An ordinary space is kept and resets this: "a\n\tb"
    // gets one space, "a \nb" gets two.
    bool lastBlank = false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar unit = name[i];
        char32_t c = unit.unicode();
        qsizetype units = 1;
        if (unit.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(unit, name[i + 1]);
            units = 2;
        } else if (unit.isSurrogate()) {
            // A lone surrogate is replaced, so the result is well-formed UTF-16.
            c = QChar::ReplacementCharacter;
        }
        switch (fateOf(c)) {
        case Fate::drop:
            break;
        case Fate::blank:
            if (!lastBlank)
                out.append(u' ');
            lastBlank = true;
            break;
        case Fate::keep:
            if (units == 2)
                out.append(name.sliced(i, 2));
            else
                out.append(QChar(char16_t(c)));
            lastBlank = false;
            break;
        }
        i += units - 1;
    }
    return out;
}

QString isolatedName(QStringView name)
{
    // The isolates go on last, because neutralName drops format characters and would remove them.
    return QChar(0x2068) + neutralName(name) + QChar(0x2069);
}
