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
// Tried at each position in this order: bold, inline code, bracketed link, italic, bare address.
const QRegularExpression kInline = re(R"(\*\*(.+?)\*\*|`([^`]+)`|\[([^\]]+)\]\(((?i:https?)://[^\s)]+)\))"
                                      R"(|(?<![*\w])\*([^*\s][^*]*?)\*(?![*\w])|((?i:https?)://[^\s)<>]+))");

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

void splitInline(const QString &text, const MdSpan &look, QList<MdSpan> &out)
{
    const auto plain = [&look, &out](const QString &part) {
        if (part.isEmpty())
            return;
        MdSpan span = look;
        span.text = part;
        out << span;
    };
    qsizetype at = 0;
    QRegularExpressionMatchIterator it = kInline.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        plain(text.mid(at, m.capturedStart() - at));
        at = m.capturedEnd();
        if (m.capturedStart(1) >= 0) {
            MdSpan inner = look;
            inner.bold = true;
            splitInline(m.captured(1), inner, out);
        } else if (m.capturedStart(2) >= 0) {
            MdSpan code = look;
            code.code = true;
            code.text = m.captured(2);
            out << code;
        } else if (m.capturedStart(3) >= 0) {
            MdSpan link = look;
            link.text = m.captured(3);
            link.link = m.captured(4);
            out << link;
        } else if (m.capturedStart(5) >= 0) {
            MdSpan inner = look;
            inner.italic = true;
            splitInline(m.captured(5), inner, out);
        } else {
            // A sentence's punctuation after a bare address is not part of it.
            QString address = m.captured(6);
            qsizetype end = address.size();
            while (end > 0 && QStringView(u".,;:!?").contains(address.at(end - 1)))
                --end;
            MdSpan link = look;
            link.text = address.left(end);
            link.link = link.text;
            out << link;
            plain(address.mid(end));
        }
    }
    plain(text.mid(at));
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

QList<MdSpan> parseInline(const QString &text)
{
    QList<MdSpan> spans;
    splitInline(text, MdSpan{}, spans);
    return spans;
}
