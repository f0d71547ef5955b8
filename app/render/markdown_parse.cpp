#include "render/markdown_parse.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

// Unicode classes, so that \w and \s know Turkish letters and every kind of space.
QRegularExpression re(const char *pattern)
{
    return QRegularExpression(QString::fromUtf8(pattern), QRegularExpression::UseUnicodePropertiesOption);
}

const QRegularExpression kRule = re("^(-{3,}|\\*{3,}|_{3,})$");
const QRegularExpression kHeading = re("^(#{1,4})\\s+(.*)$");
const QRegularExpression kBullet = re("^(\\s*)([-*•])\\s+(.*)$");
const QRegularExpression kNumbered = re("^(\\s*)(\\d{1,3})[.)]\\s+(.*)$");
const QRegularExpression kSeparatorCell = re("^:?-{2,}:?$");
QString trimmedEnd(const QString &line)
{
    qsizetype end = line.size();
    while (end > 0 && line.at(end - 1).isSpace())
        --end;
    return line.left(end);
}

int indentOf(const QString &leading)
{
    return std::min(int(leading.size()) / 2, 3);
}

QStringList tableCells(const QString &trimmed)
{
    QString row = trimmed.mid(1);
    if (row.endsWith(QLatin1Char('|')))
        row.chop(1);
    QStringList cells = row.split(QLatin1Char('|'));
    for (QString &cell : cells)
        cell = cell.trimmed();
    return cells;
}

bool isSeparatorRow(const QStringList &cells)
{
    return std::all_of(cells.begin(), cells.end(), [](const QString &cell) { return kSeparatorCell.match(cell).hasMatch(); });
}

// Where a needle next occurs at or after a position, for positions asked in rising order: each
// search starts past the one before, so all of them together read the text once.
class NextOf {
public:
    NextOf(QStringView text, QStringView needle) : text_(text), needle_(needle) {}

    qsizetype from(qsizetype pos)
    {
        if (pos < asked_ || pos > found_) {
            const qsizetype at = pos < text_.size() ? text_.indexOf(needle_, pos) : -1;
            found_ = at < 0 ? text_.size() : at;
        }
        asked_ = pos;
        return found_;
    }

private:
    QStringView text_;
    QStringView needle_;
    qsizetype asked_ = 0;
    qsizetype found_ = -1;
};

// \w and \s as the Unicode classes of the dialect read them, by code point.
char32_t codePointAt(QStringView text, qsizetype pos)
{
    const QChar c = text.at(pos);
    if (c.isHighSurrogate() && pos + 1 < text.size() && text.at(pos + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(pos + 1));
    return c.unicode();
}

char32_t codePointBefore(QStringView text, qsizetype pos)
{
    const QChar c = text.at(pos - 1);
    if (c.isLowSurrogate() && pos >= 2 && text.at(pos - 2).isHighSurrogate())
        return QChar::surrogateToUcs4(text.at(pos - 2), c);
    return c.unicode();
}

bool isWord(char32_t c)
{
    return c == U'_' || QChar::isLetterOrNumber(c);
}

// A star that may open or close an italic run: no star or word character on its outer side.
bool starFree(char32_t c)
{
    return c != U'*' && !isWord(c);
}

// One inline match: [start, end) of the text, the inner text and, for links, the address.
struct InlineMatch {
    enum class Kind { none, bold, code, link, italic, bare } kind = Kind::none;
    qsizetype end = 0;
    qsizetype innerStart = 0;
    qsizetype innerEnd = 0;
    qsizetype urlStart = 0;
    qsizetype urlEnd = 0;
};

// The inline alternatives, tried at each position in this order: bold "**(.+?)**", inline code
// "`([^`]+)`", a bracketed link "[text](http(s)://…)", italic "*…*" not touching a star or a
// word character outside, a bare http(s) address. A linear scan rather than one regular
// expression: the pattern's lazy and bracketed parts run to the end of the text at every
// unclosed opener, which is quadratic in a matcher without its JIT.
class InlineScanner {
public:
    explicit InlineScanner(QStringView text)
        : text_(text), doubleStar_(text, u"**"), star_(text, u"*"), tick_(text, u"`"), close_(text, u"]"), newline_(text, u"\n")
    {
    }

    InlineMatch at(qsizetype i)
    {
        const qsizetype n = text_.size();
        const QChar c = text_.at(i);
        InlineMatch m;
        if (c == u'*') {
            if (i + 1 < n && text_.at(i + 1) == u'*') {
                const qsizetype j = doubleStar_.from(i + 3);
                if (j < n && newline_.from(i + 2) >= j)
                    return {InlineMatch::Kind::bold, j + 2, i + 2, j};
            }
            if ((i == 0 || starFree(codePointBefore(text_, i))) && i + 1 < n && text_.at(i + 1) != u'*'
                && !QChar::isSpace(codePointAt(text_, i + 1))) {
                const qsizetype k = star_.from(i + 2);
                if (k < n && (k + 1 == n || starFree(codePointAt(text_, k + 1))))
                    return {InlineMatch::Kind::italic, k + 1, i + 1, k};
            }
        } else if (c == u'`') {
            const qsizetype j = tick_.from(i + 1);
            if (j < n && j > i + 1)
                return {InlineMatch::Kind::code, j + 1, i + 1, j};
        } else if (c == u'[') {
            const qsizetype j = close_.from(i + 1);
            if (j < n && j > i + 1) {
                const Tail tail = linkTail(j);
                if (tail.end > 0)
                    return {InlineMatch::Kind::link, tail.end, i + 1, j, tail.urlStart, tail.urlEnd};
            }
        } else if (c == u'h' || c == u'H') {
            const qsizetype end = addressEnd(i);
            if (end > 0)
                return {InlineMatch::Kind::bare, end, i, end};
        }
        return m;
    }

private:
    struct Tail {
        qsizetype end = 0; // 0: no link
        qsizetype urlStart = 0;
        qsizetype urlEnd = 0;
    };

    // "http://" or "https://" (any letter case) at pos: where the rest of the address starts,
    // or 0.
    qsizetype afterScheme(qsizetype pos) const
    {
        if (!text_.sliced(pos).startsWith(u"http", Qt::CaseInsensitive))
            return 0;
        pos += 4;
        if (pos < text_.size() && (text_.at(pos) == u's' || text_.at(pos) == u'S'))
            ++pos;
        return text_.sliced(pos).startsWith(u"://") ? pos + 3 : 0;
    }

    // The end of the run of address characters from pos, stopping also at any of stops.
    qsizetype runEnd(qsizetype pos, QStringView stops) const
    {
        while (pos < text_.size() && !QChar::isSpace(codePointAt(text_, pos)) && !stops.contains(text_.at(pos)))
            ++pos;
        return pos;
    }

    qsizetype addressEnd(qsizetype i) const
    {
        const qsizetype from = afterScheme(i);
        if (from == 0)
            return 0;
        const qsizetype end = runEnd(from, u")<>");
        return end > from ? end : 0;
    }

    // "(http(s)://…)" after the closing bracket at j; every opener before the same bracket asks
    // about the same tail, which is read once.
    Tail linkTail(qsizetype j)
    {
        if (j == tailOf_)
            return tail_;
        tailOf_ = j;
        tail_ = {};
        if (j + 1 < text_.size() && text_.at(j + 1) == u'(') {
            const qsizetype from = afterScheme(j + 2);
            if (from > 0) {
                const qsizetype end = runEnd(from, u")");
                if (end > from && end < text_.size() && text_.at(end) == u')')
                    tail_ = {end + 1, j + 2, end};
            }
        }
        return tail_;
    }

    QStringView text_;
    NextOf doubleStar_;
    NextOf star_;
    NextOf tick_;
    NextOf close_;
    NextOf newline_;
    qsizetype tailOf_ = -1;
    Tail tail_;
};

void splitInline(QStringView text, const MdSpan &look, QList<MdSpan> &out)
{
    const auto plain = [&look, &out](QStringView part) {
        if (part.isEmpty())
            return;
        MdSpan span = look;
        span.text = part.toString();
        out << span;
    };
    InlineScanner scanner(text);
    qsizetype at = 0;
    for (qsizetype i = 0; i < text.size();) {
        const InlineMatch m = scanner.at(i);
        if (m.kind == InlineMatch::Kind::none) {
            ++i;
            continue;
        }
        plain(text.sliced(at, i - at));
        const QStringView inner = text.sliced(m.innerStart, m.innerEnd - m.innerStart);
        MdSpan span = look;
        switch (m.kind) {
        case InlineMatch::Kind::bold:
            span.bold = true;
            splitInline(inner, span, out);
            break;
        case InlineMatch::Kind::italic:
            span.italic = true;
            splitInline(inner, span, out);
            break;
        case InlineMatch::Kind::code:
            span.code = true;
            span.text = inner.toString();
            out << span;
            break;
        case InlineMatch::Kind::link:
            span.text = inner.toString();
            span.link = text.sliced(m.urlStart, m.urlEnd - m.urlStart).toString();
            out << span;
            break;
        case InlineMatch::Kind::bare: {
            // A sentence's punctuation after a bare address is not part of it.
            qsizetype end = inner.size();
            while (end > 0 && QStringView(u".,;:!?").contains(inner.at(end - 1)))
                --end;
            span.text = inner.first(end).toString();
            span.link = span.text;
            out << span;
            plain(inner.sliced(end));
            break;
        }
        case InlineMatch::Kind::none:
            break;
        }
        i = at = m.end;
    }
    plain(text.sliced(at));
}

} // namespace

QList<MdBlock> parseMarkdown(const QString &text)
{
    QString source = text;
    source.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList lines = source.split(QLatin1Char('\n'));

    QList<MdBlock> blocks;
    QStringList pending;
    const auto closePara = [&blocks, &pending] {
        if (!pending.isEmpty())
            blocks << MdPara{pending.join(QLatin1Char('\n'))};
        pending.clear();
    };
    const QString fence = QStringLiteral("```");

    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        const QString t = line.trimmed();
        if (t.startsWith(fence)) {
            closePara();
            QStringList code;
            for (++i; i < lines.size() && !lines.at(i).trimmed().startsWith(fence); ++i)
                code << lines.at(i);
            blocks << MdCode{code.join(QLatin1Char('\n'))};
            continue; // i is at the closing fence (consumed) or past the end
        }
        if (t.isEmpty()) {
            closePara();
            continue;
        }
        if (kRule.match(t).hasMatch()) {
            closePara();
            blocks << MdRule{};
            continue;
        }
        if (const QRegularExpressionMatch m = kHeading.match(t); m.hasMatch()) {
            closePara();
            blocks << MdHeading{int(m.capturedLength(1)), m.captured(2).trimmed()};
            continue;
        }
        if (t.startsWith(QLatin1Char('|')) && t.indexOf(QLatin1Char('|'), 1) > 0) {
            closePara();
            MdTable table;
            for (; i < lines.size() && lines.at(i).trimmed().startsWith(QLatin1Char('|')); ++i) {
                const QStringList cells = tableCells(lines.at(i).trimmed());
                if (!isSeparatorRow(cells))
                    table.rows << cells;
            }
            --i; // the loop's step brings it to the first line that is no table line
            if (!table.rows.isEmpty())
                blocks << table;
            continue;
        }
        if (const QRegularExpressionMatch m = kBullet.match(line); m.hasMatch()) {
            closePara();
            blocks << MdItem{m.captured(3), std::nullopt, indentOf(m.captured(1))};
            continue;
        }
        if (const QRegularExpressionMatch m = kNumbered.match(line); m.hasMatch()) {
            closePara();
            blocks << MdItem{m.captured(3), m.captured(2).toInt(), indentOf(m.captured(1))};
            continue;
        }
        pending << trimmedEnd(line);
    }
    closePara();
    return blocks;
}

MdShown parseShownMarkdown(const QString &text)
{
    MdShown out;
    QString shown = text;
    if (shown.size() > kMaxShownLength) {
        qsizetype end = shown.lastIndexOf(QLatin1Char('\n'), kMaxShownLength);
        if (end < kMaxShownLength / 2)
            end = shown.lastIndexOf(QLatin1Char(' '), kMaxShownLength);
        if (end < kMaxShownLength / 2) {
            end = kMaxShownLength;
            if (shown.at(end).isLowSurrogate())
                --end;
        }
        shown.truncate(end);
        out.cut = true;
    }
    out.blocks = parseMarkdown(shown);
    for (MdBlock &block : out.blocks) {
        auto *table = std::get_if<MdTable>(&block);
        if (!table)
            continue;
        qsizetype columns = 1;
        for (QStringList &row : table->rows) {
            if (row.size() > kMaxTableColumns) {
                row.resize(kMaxTableColumns);
                out.cut = true;
            }
            columns = std::max(columns, row.size());
        }
        const qsizetype rows = std::min<qsizetype>(kMaxTableRows, kMaxTableCells / columns);
        if (table->rows.size() > rows) {
            table->rows.resize(rows);
            out.cut = true;
        }
    }
    return out;
}

QList<MdSpan> parseInline(const QString &text)
{
    QList<MdSpan> spans;
    splitInline(text, MdSpan{}, spans);
    return spans;
}
