// The text pass: the strings that the show operators of a content stream put on the page, and
// how a string's bytes become text through the character map.

#include "extract/pdf_text_internal.h"

#include <string_view>

namespace AttachmentText::pdfdetail {
namespace {

bool isHex(char c)
{
    return hexDigit(c) >= 0;
}

bool isPdfWordChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

enum class Op { None, Show, MoveLine, End, Font };

// One of Tj, TJ, T*, Td, TD, ET and Tf as a whole word at s[i].
Op operatorAt(std::string_view s, size_t i)
{
    if (i + 1 >= s.size())
        return Op::None;
    Op op = Op::None;
    const char a = s[i], b = s[i + 1];
    if (a == 'T' && (b == 'j' || b == 'J'))
        op = Op::Show;
    else if (a == 'T' && (b == '*' || b == 'd' || b == 'D'))
        op = Op::MoveLine;
    else if (a == 'E' && b == 'T')
        op = Op::End;
    else if (a == 'T' && b == 'f')
        op = Op::Font;
    if (op == Op::None)
        return op;
    if ((i > 0 && isPdfWordChar(s[i - 1])) || (i + 2 < s.size() && isPdfWordChar(s[i + 2])))
        return Op::None;
    return op;
}

// Appends one mapped string, but never more than one unit past the limit: a code may map to a
// long string, and the callers' bound on the output (twice the limit and a line break) counts
// on each decoded string ending within one unit of its limit.
void appendWithin(QString &text, const QString &mapped, qsizetype limit)
{
    if (limit == kNoLimit)
        text += mapped;
    else
        text += QStringView(mapped).left(limit + 1 - text.size());
}

} // namespace

QString mapBytes(QByteArrayView bytes, const CharMap &charMap, qsizetype limit)
{
    const CodeMap &map = charMap.codes;
    const std::vector<QString> &table = charMap.bytes;
    if (map.isEmpty() && table.empty())
        return QString::fromLatin1(bytes.first(qMin(bytes.size(), limit == kNoLimit ? limit : limit + 1)));
    QString text;
    if (charMap.wide && bytes.size() >= 2) {
        for (qsizetype k = 0; k + 1 < bytes.size(); k += 2) {
            const quint32 code = quint32(quint8(bytes[k])) * 256 + quint8(bytes[k + 1]);
            const auto it = map.constFind(code);
            if (it != map.constEnd() && !it->isEmpty()) {
                appendWithin(text, *it, limit);
                if (text.size() > limit)
                    break;
            }
        }
        if (!text.isEmpty())
            return text;
    }
    for (const char c : bytes) {
        const quint8 b = quint8(c);
        const auto it = map.constFind(b);
        if (it != map.constEnd())
            appendWithin(text, *it, limit);
        else if (!table.empty())
            appendWithin(text, table[b], limit);
        else
            text += QChar(char16_t(b));
        if (text.size() > limit)
            break;
    }
    return text;
}

QString decodeLiteral(QByteArrayView content, const CharMap &map, qsizetype limit)
{
    QByteArray bytes;
    bytes.reserve(content.size());
    const qsizetype n = content.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = content[i];
        if (c != '\\' || i + 1 == n) {
            bytes += c;
            continue;
        }
        const char e = content[++i];
        switch (e) {
        case 'n': bytes += '\n'; break;
        case 'r': bytes += '\r'; break;
        case 't': bytes += '\t'; break;
        case 'b': bytes += '\b'; break;
        case 'f': bytes += '\f'; break;
        case '\r':
        case '\n':
            break; // a line continuation; after CR a following LF stays an ordinary character
        default:
            if (e >= '0' && e <= '7') {
                int value = e - '0';
                for (int k = 0; k < 2 && i + 1 < n && content[i + 1] >= '0' && content[i + 1] <= '7'; ++k)
                    value = value * 8 + (content[++i] - '0');
                bytes += char(value & 0xFF);
            } else {
                bytes += e;
            }
        }
    }
    return mapBytes(bytes, map, limit);
}

QString decodeHex(QByteArrayView content, const CharMap &map, qsizetype limit)
{
    QByteArray bytes;
    bytes.reserve(content.size() / 2 + 1);
    int high = -1;
    for (const char c : content) {
        const int d = hexDigit(c);
        if (d < 0)
            continue;
        if (high < 0) {
            high = d;
        } else {
            bytes += char(high * 16 + d);
            high = -1;
        }
    }
    if (high >= 0)
        bytes += char(high * 16);
    return mapBytes(bytes, map, limit);
}

bool textPass(QByteArrayView stream, const CharMap &fileMap, QString &out, int maxChars,
              const QHash<QByteArray, const CharMap *> &fonts)
{
    const CharMap *current = &fileMap;
    QByteArray lastName; // the operand a Tf takes
    const std::string_view s(stream.data(), size_t(stream.size()));
    const size_t n = s.size();
    QString pending;
    bool inArray = false;
    // Once a "(" finds no closing ")" up to the end, no later one can: the escape pairs line up
    // again after every "(" a scan passes, so every later scan ends the same way.
    bool literalsClose = true;
    // Strings are held until shown or dropped; beyond the output limit more of them cannot
    // change what is returned, so the pending text stops growing there.
    auto room = [&] { return qMax<qsizetype>(0, qsizetype(maxChars) - pending.size()); };
    auto show = [&] {
        if (!pending.isEmpty())
            out += pending;
        pending.clear();
    };

    size_t i = 0;
    while (i < n) {
        const char c = s[i];
        switch (c) {
        case '(': {
            size_t j = i + 1;
            bool closed = false;
            while (literalsClose && j < n) {
                if (s[j] == '\\') {
                    j += 2;
                } else if (s[j] == ')') {
                    closed = true;
                    break;
                } else {
                    ++j;
                }
            }
            if (!closed) {
                literalsClose = false;
                ++i;
                continue;
            }
            if (pending.size() <= maxChars)
                pending += decodeLiteral(stream.sliced(qsizetype(i + 1), qsizetype(j - i - 1)), *current, room());
            i = j + 1;
            break;
        }
        case '<': {
            size_t j = i + 1;
            while (j < n && (isHex(s[j]) || isSpace(s[j])))
                ++j;
            if (j >= n || s[j] != '>') {
                ++i;
                continue;
            }
            if (pending.size() <= maxChars)
                pending += decodeHex(stream.sliced(qsizetype(i + 1), qsizetype(j - i - 1)), *current, room());
            i = j + 1;
            break;
        }
        case '/': {
            size_t j = i + 1;
            while (j < n && j - i < 128 && !isSpace(s[j]) && std::string_view("()<>[]{}/%").find(s[j]) == std::string_view::npos)
                ++j;
            lastName = QByteArray(s.data() + i + 1, qsizetype(j - i - 1));
            i = j;
            continue;
        }
        case '[':
        case ']':
            inArray = c == '[';
            ++i;
            break;
        case '\'':
        case '"':
            out += u'\n';
            show();
            ++i;
            break;
        case 'T':
        case 'E': {
            const Op op = operatorAt(s, i);
            if (op == Op::None) {
                ++i;
                continue;
            }
            if (op == Op::Font) {
                const auto font = fonts.constFind(lastName);
                current = font != fonts.constEnd() ? *font : &fileMap;
            } else if (op == Op::Show) {
                show();
            } else if (op == Op::MoveLine) {
                if (!inArray)
                    out += u' ';
            } else {
                out += u'\n';
                pending.clear();
            }
            i += 2;
            break;
        }
        default:
            ++i;
            continue;
        }
        if (out.size() > maxChars)
            return false;
    }
    return true;
}

} // namespace AttachmentText::pdfdetail
