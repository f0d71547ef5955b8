#include "render/css_writer.h"

#include <QRegularExpression>

namespace mailcss {

namespace {

bool isCssLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == u'\f';
}

bool isCssBlank(QChar c)
{
    return c == u' ' || c == u'\t' || isCssLineBreak(c);
}

// A character of a CSS name: ASCII letters and digits, "-", "_" and everything beyond ASCII.
bool isCssNameChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_'
           || c.unicode() >= 0x80;
}

// The characters a CSS reader does not keep in an unquoted url(…): it reads the rest of the
// url as a bad one up to the next ")", quotes and brackets included, where the reader of
// mail_css.h would open a string or a bracket.
bool endsUnquotedUrl(QChar c)
{
    const char16_t u = c.unicode();
    return c == u'"' || c == u'\'' || c == u'(' || u <= 0x08 || u == 0x0b || (u >= 0x0e && u <= 0x1f) || u == 0x7f;
}

// The end of the unquoted url whose "(" is at open: the index of its ")", or -1 when it is no
// url both readers read alike.
qsizetype unquotedUrlEnd(QStringView value, qsizetype open)
{
    for (qsizetype i = open + 1; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == u')')
            return i;
        if (c == u'\\') {
            if (i + 1 >= value.size() || isCssLineBreak(value[i + 1]))
                return -1;
            ++i;
        } else if (isCssBlank(c)) {
            while (i < value.size() && isCssBlank(value[i]))
                ++i;
            return i < value.size() && value[i] == u')' ? i : -1;
        } else if (endsUnquotedUrl(c)) {
            return -1;
        }
    }
    return -1;
}

bool isCssHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The last character of the escape whose backslash is at i (the character after it must be
// none of a line break's): up to six hex digits and one blank after them, as a CSS reader takes
// them ("\75 rl(" is "url("), or the one character escaped.
qsizetype escapeEnd(QStringView value, qsizetype i)
{
    qsizetype end = i + 1;
    if (!isCssHexDigit(value[end]))
        return end;
    while (end + 1 < value.size() && end - i < 6 && isCssHexDigit(value[end + 1]))
        ++end;
    if (end + 1 < value.size() && isCssBlank(value[end + 1])) {
        ++end;
        if (value[end] == u'\r' && end + 1 < value.size() && value[end + 1] == u'\n')
            ++end;
    }
    return end;
}

const QRegularExpression &trailingImportance()
{
    static const QRegularExpression re(QStringLiteral("!\\s*important\\s*$"), QRegularExpression::CaseInsensitiveOption);
    return re;
}

QChar openerOf(QChar closer)
{
    return closer == u')' ? QChar(u'(') : closer == u']' ? QChar(u'[') : QChar(u'{');
}

} // namespace

bool isPlainProperty(QStringView property)
{
    qsizetype start = property.startsWith(u"--") ? 2 : property.startsWith(u'-') ? 1 : 0;
    if (start == 2 ? property.size() == 2 : start >= property.size())
        return false;
    if (start < 2 && !((property[start] >= u'a' && property[start] <= u'z') || property[start] == u'_'))
        return false;
    for (QChar c : property) {
        if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_'))
            return false;
    }
    return true;
}

bool isWritableValue(QStringView value)
{
    if (value.trimmed().isEmpty() || trailingImportance().match(value).hasMatch())
        return false;
    QString open;          // the brackets open at this point, innermost last
    int openParentheses = 0;
    QChar quote;
    qsizetype nameStart = 0; // where the name before the current character began
    bool nameEscaped = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (!quote.isNull()) {
            if (c == u'\\') {
                if (++i >= value.size())
                    return false;
            } else if (c == quote) {
                quote = QChar();
            } else if (isCssLineBreak(c)) {
                return false; // a CSS reader ends the string (a bad one) here
            }
            nameStart = i + 1;
            continue;
        }
        if (c == u'\\') {
            if (i + 1 >= value.size() || isCssLineBreak(value[i + 1]))
                return false;
            nameEscaped = true;
            i = escapeEnd(value, i);
            continue;
        }
        if (isCssNameChar(c))
            continue;
        const QStringView name = value.sliced(nameStart, i - nameStart);
        const bool escaped = nameEscaped;
        nameStart = i + 1;
        nameEscaped = false;
        if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'(') {
            if (escaped)
                return false; // an escaped name may spell url( to a CSS reader
            qsizetype next = i + 1;
            while (next < value.size() && isCssBlank(value[next]))
                ++next;
            const bool quotedUrl = next < value.size() && (value[next] == u'"' || value[next] == u'\'');
            if (name.compare(u"url", Qt::CaseInsensitive) == 0 && !quotedUrl) {
                i = unquotedUrlEnd(value, i);
                if (i < 0)
                    return false;
                nameStart = i + 1;
                continue;
            }
            open += c;
            ++openParentheses;
        } else if (c == u'[' || c == u'{') {
            open += c;
        } else if (c == u')' || c == u']' || c == u'}') {
            if (open.isEmpty() || open.back() != openerOf(c))
                return false;
            if (c == u')')
                --openParentheses;
            open.chop(1);
        } else if (c == u';') {
            // Inside parentheses neither reader ends the declaration; inside other brackets
            // only a CSS reader goes on.
            if (openParentheses == 0)
                return false;
        } else if (c == u'/' && i + 1 < value.size() && value[i + 1] == u'*') {
            return false; // a comment to a CSS reader, text to the other
        }
    }
    return quote.isNull() && open.isEmpty();
}

bool appendDeclaration(QString &text, QStringView property, QStringView value, bool important)
{
    if (!isPlainProperty(property) || !isWritableValue(value))
        return false;
    if (!text.isEmpty())
        text += u';';
    text += property;
    text += u':';
    text += value;
    if (important)
        text += u" !important";
    return true;
}

} // namespace mailcss
