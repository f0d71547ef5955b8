/*
 * Turns style sheets and style attributes into flat lists of rules and declarations, and reads the
 * few length forms needed. A sheet is cut to its length bound, stripped of comments and walked
 * block by block, going into @media blocks whose condition holds. Each block's text and each style
 * attribute pass through the same declaration parser, which relies on a splitter that respects
 * quotes and parentheses. The caller's rule list and order counter run on from sheet to sheet, so
 * the rule bound covers them together and later rules get higher numbers.
 */
#include "render/mail_css.h"

#include <QRegularExpression>
#include <cmath>

namespace mailcss {

namespace {

// Double-quoted strings become single-quoted ones, so that a value reads the same inside any
// attribute quoting; a single quote inside such a string is escaped, so "Bob's Font" stays one
// family name. Single-quoted strings and escapes are kept as they are. A string left open runs
// to the end of its declarations, where a CSS reader closes it: it is closed here, so that the
// value stays one string whatever is written after it (a backslash that would escape the closing
// quote is dropped, as a CSS reader ignores it there).
QString requote(QStringView value)
{
    if (!value.contains(u'"') && !value.contains(u'\''))
        return value.toString();
    QString out;
    out.reserve(value.size() + 4);
    QChar quote;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == u'\\') {
            // An escape is copied as a pair, so an escaped quote neither opens nor closes a
            // string.
            if (i + 1 < value.size()) {
                out += c;
                out += value[++i];
            } else if (quote.isNull()) {
                out += c;
            }
        } else if (quote.isNull()) {
            if (c == u'"' || c == u'\'')
                quote = c;
            out += c == u'"' ? QChar(u'\'') : c;
        } else if (c == quote) {
            quote = QChar();
            out += u'\'';
        } else if (quote == u'"' && c == u'\'') {
            out += u"\\'";
        } else {
            out += c;
        }
    }
    if (!quote.isNull())
        out += u'\'';
    return out;
}

QStringView trimmed(QStringView s)
{
    return s.trimmed();
}

const QRegularExpression &importantSuffix()
{
    // Anchored at the end, so only a closing marker counts: "red ! important" leaves "red".
    static const QRegularExpression re(QStringLiteral("\\s*!\\s*important\\s*$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// The "}" that closes the "{" at open, counting braces (quotes are not considered); -1 when
// the block runs to the end of the text.
qsizetype matchingBrace(QStringView text, qsizetype open)
{
    int depth = 0;
    for (qsizetype i = open; i < text.size(); ++i) {
        if (text[i] == u'{') {
            ++depth;
        } else if (text[i] == u'}') {
            if (--depth == 0)
                return i;
        }
    }
    return -1;
}

QString withoutComments(QStringView sheet)
{
    // The shortest match is taken, so rules between two comments survive, and the dot also matches
    // line breaks, for comments of several lines.
    static const QRegularExpression comment(QStringLiteral("/\\*.*?\\*/"),
                                            QRegularExpression::DotMatchesEverythingOption);
    QString text = sheet.toString();
    text.remove(comment);
    text.remove(QStringLiteral("<!--"));
    text.remove(QStringLiteral("-->"));
    return text;
}

// Works through one nesting level, taking the text before each "{" as the prelude and continuing
// after the matching "}". An applicable @media block is read by recursion with the same rules and
// order, so its rules are numbered in place among their neighbours.
void parseBlocks(QStringView text, QList<Rule> &rules, int &order, int nesting, int viewWidth)
{
    qsizetype pos = 0;
    while (pos < text.size() && rules.size() < kMaxRules) {
        const qsizetype open = text.indexOf(u'{', pos);
        if (open < 0)
            return;
        QStringView prelude = trimmed(text.sliced(pos, open - pos));
        const qsizetype close = matchingBrace(text, open);
        const QStringView block = close < 0 ? text.sliced(open + 1) : text.sliced(open + 1, close - open - 1);
        pos = close < 0 ? text.size() : close + 1;

        // Statements without a block, such as @import, end up in front of the next selector. Of
        // "@import x; p" only "p" is kept.
        if (const qsizetype semicolon = prelude.lastIndexOf(u';'); semicolon >= 0)
            prelude = trimmed(prelude.sliced(semicolon + 1));
        if (prelude.startsWith(u'@')) {
            // The slice drops the six characters of "@media". Any other at-rule is skipped with
            // its whole block, since pos already stands after it.
            if (prelude.startsWith(u"@media", Qt::CaseInsensitive) && nesting < kMaxMediaNesting
                && mediaApplies(prelude.sliced(6), viewWidth))
                parseBlocks(block, rules, order, nesting + 1, viewWidth);
            continue;
        }
        auto declarations = std::make_shared<const Declarations>(parseDeclarations(block));
        if (declarations->isEmpty())
            continue;
        // A selector that is left out does not affect its neighbours: "a, a:hover" still gives a
        // rule for "a".
        for (const QString &piece : splitTop(prelude, u',')) {
            const QString selector = piece.trimmed();
            if (selector.isEmpty() || selector.contains(u':') || selector.contains(u'[')
                || selector.contains(u'\\'))
                continue;
            rules.append(Rule{selector, declarations, specificity(selector), order++});
            if (rules.size() >= kMaxRules)
                return;
        }
    }
}

} // namespace

// Splitting "a:url(x;y);b:c" at ";" gives "a:url(x;y)" and "b:c". A quote or parenthesis that is
// never closed keeps the rest of the text in the last piece.
QStringList splitTop(QStringView text, QChar separator)
{
    QStringList pieces;
    QChar quote;
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\') {
            ++i; // an escaped character is never a quote, a bracket or a separator
        } else if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            // Held at zero, since a stray ")" would otherwise make the depth negative and hide the
            // separators after it.
            depth = std::max(0, depth - 1);
        } else if (c == separator && depth == 0) {
            pieces.append(text.sliced(start, i - start).toString());
            start = i + 1;
        }
    }
    pieces.append(text.sliced(start).toString());
    return pieces;
}

Declarations parseDeclarations(QStringView text)
{
    Declarations out;
    for (const QString &piece : splitTop(text, u';')) {
        const qsizetype colon = piece.indexOf(u':');
        // Drops a piece with no colon or with nothing before it. Only the first colon divides, so
        // later ones stay in the value.
        if (colon <= 0)
            continue;
        const QString property = piece.first(colon).trimmed().toLower();
        QString value = piece.sliced(colon + 1).trimmed();
        if (property.isEmpty() || value.isEmpty())
            continue;
        bool important = false;
        if (const QRegularExpressionMatch m = importantSuffix().match(value); m.hasMatch()) {
            value = value.first(m.capturedStart()).trimmed();
            important = true;
        }
        // Checked again because a value made of the marker alone is empty once that is cut off.
        if (value.isEmpty())
            continue;
        out.append(Declaration{property, requote(value), important});
    }
    return out;
}

void parseSheet(QStringView sheet, QList<Rule> &rules, int &order, int viewWidth)
{
    // Cutting may leave the last block open; parseBlocks then reads it to the end of the text.
    const QString text = withoutComments(sheet.first(std::min(sheet.size(), kMaxSheetLength)));
    parseBlocks(text, rules, order, 0, viewWidth);
}

namespace {

// The conditions joined by "and" of one query against a screen viewWidth pixels wide; a
// feature of any other kind does not apply.
bool widthQueryApplies(const QString &q, int viewWidth)
{
    // Found as substrings, so "height" also covers min-height and max-height. The query must
    // already be lower-cased.
    for (const char16_t *feature : {u"prefers-color-scheme", u"orientation", u"resolution", u"pixel-ratio", u"height"}) {
        if (q.contains(QStringView(feature)))
            return false;
    }
    if (q.contains(u"print") && !q.contains(u"screen"))
        return false;
    static const QRegularExpression bound(QStringLiteral("(min|max)-(?:device-)?width\\s*:\\s*(\\d+(?:\\.\\d+)?)\\s*(px|em)?"));
    for (auto it = bound.globalMatch(q); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // An em counts as 16 pixels and a missing unit as pixels: "min-width: 40em" needs a view
        // of 640.
        const double limit = m.captured(2).toDouble() * (m.captured(3) == u"em" ? 16 : 1);
        // Both bounds include their limit, so a view of 600 meets min-width 600px as well as
        // max-width 600px.
        if (m.captured(1) == u"min" ? viewWidth < limit : viewWidth > limit)
            return false;
    }
    return true;
}

} // namespace

bool mediaApplies(QStringView query, int viewWidth)
{
    const QString q = query.toString().toLower();
    if (viewWidth > 0) {
        // A list of queries applies when one of them does.
        for (const QString &one : splitTop(q, u','))
            if (!one.contains(u"not ") && widthQueryApplies(one, viewWidth))
                return true;
        return false;
    }
    // Without a view width the list is judged as a whole: one of these features in any of its
    // queries rules it out.
    for (const char16_t *feature : {u"max-width", u"max-device-width", u"prefers-color-scheme", u"orientation",
                                    u"resolution", u"pixel-ratio"}) {
        if (q.contains(QStringView(feature)))
            return false;
    }
    if (q.contains(u"print") && !q.contains(u"screen"))
        return false;
    static const QRegularExpression minWidth(QStringLiteral("min-(?:device-)?width\\s*:\\s*(\\d+)"));
    for (auto it = minWidth.globalMatch(q); it.hasNext();) {
        if (it.next().captured(1).toDouble() > 800)
            return false;
    }
    return true;
}

int specificity(QStringView selector)
{
    // A name counts only at the start or after a space or combinator, so the "x" of "td.x" is no
    // type: that selector scores 101, and "#a .b td" scores 10101.
    static const QRegularExpression typeName(QStringLiteral("(?:^|[\\s>+~])[a-zA-Z][\\w-]*"));
    int types = 0;
    for (auto it = typeName.globalMatch(selector.toString()); it.hasNext(); it.next())
        ++types;
    return int(selector.count(u'#')) * 10000 + int(selector.count(u'.')) * 100 + types;
}

bool isZero(QStringView value)
{
    // An empty value does not match, so a property that is not set is never taken for zero.
    static const QRegularExpression zero(QStringLiteral("^0(\\.0+)?(px|em|rem|%)?$"));
    return zero.match(value.trimmed().toString().toLower()).hasMatch();
}

std::optional<double> px(QStringView value)
{
    const QString v = value.trimmed().toString().toLower();
    if (v == u"0")
        return 0.0;
    // The unit is required except for a bare "0": "12" and "1.5em" give no length.
    static const QRegularExpression pixels(QStringLiteral("^(-?\\d+(?:\\.\\d+)?)px$"));
    if (const QRegularExpressionMatch m = pixels.match(v); m.hasMatch()) {
        // A number of hundreds of digits is beyond a double: no length.
        if (const double n = m.captured(1).toDouble(); std::isfinite(n))
            return n;
    }
    return std::nullopt;
}

std::optional<double> absoluteToPx(QStringView value)
{
    static const QRegularExpression absolute(QStringLiteral("^(\\d+(?:\\.\\d+)?)(pt|cm|mm|in|pc)$"));
    const QRegularExpressionMatch m = absolute.match(value.trimmed().toString().toLower());
    if (!m.hasMatch())
        return std::nullopt;
    const double n = m.captured(1).toDouble();
    // Tested with 96, the largest factor used below, so no unit's conversion can overflow.
    if (!std::isfinite(n * 96))
        return std::nullopt;
    const QString unit = m.captured(2);
    // 12pt gives 12 * 4 / 3 = 16 pixels.
    if (unit == u"pt")
        return n * 4 / 3;
    if (unit == u"cm")
        return n * 37.79527559055118;
    if (unit == u"mm")
        return n * 3.7795275590551185;
    if (unit == u"in")
        return n * 96;
    return n * 16;
}

QString formatPx(double value)
{
    // Whole values go through an integer, so a large one is written without an exponent. Others
    // are rounded to one decimal: 13.333 gives "13.3px" and 15.96 gives "16.0px".
    if (value == std::round(value))
        return QString::number(qint64(std::round(value))) + QLatin1String("px");
    return QString::number(value, 'f', 1) + QLatin1String("px");
}

} // namespace mailcss
