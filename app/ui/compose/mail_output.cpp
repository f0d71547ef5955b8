/*
 * Converts the body between its Delta form and what leaves or enters as plain text or mail HTML.
 * Both outputs first cut the document into lines, where the attributes of the op holding a "\n"
 * format the line it ends. The plain text then puts list and quote prefixes before each line,
 * while the HTML joins neighbouring lines of a kind into blocks and nested lists. Links pass
 * delta::isAllowedLink on both ways, and colours must match a fixed pattern before they reach a
 * style attribute.
 */
#include "ui/compose/mail_output.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <utility>
#include <vector>

Delta documentFromText(const QString &text)
{
    QString plain = text;
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (plain.isEmpty())
        return {};
    // Each line needs a closing "\n" to carry its block format, so the last one gets it too:
    // "a\r\nb" becomes "a\nb\n".
    if (!plain.endsWith(QLatin1Char('\n')))
        plain += QLatin1Char('\n');
    return {{plain, {}}};
}

namespace {

// One line of the document for the plain part: its pieces (text and link) and its attributes.
struct PlainLine {
    // Text first, link second; the link is empty for unlinked text.
    QList<std::pair<QString, QString>> pieces;
    DeltaAttributes block;
};

// Cuts the ops into lines as linesOf does for the HTML, but keeps raw text and links instead of
// markup.
QList<PlainLine> plainLinesOf(const Delta &document)
{
    QList<PlainLine> lines;
    PlainLine current;
    for (const DeltaOp &op : document) {
        const QString link = op.attributes.value(delta::link()).toString().trimmed();
        const QStringList pieces = op.insert.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            // Each piece after the first stands behind a "\n", so the line before it is complete.
            // "a\nb\n" splits into "a", "b" and "", which closes two lines and leaves nothing
            // over.
            if (i > 0) {
                current.block = op.attributes;
                lines << std::exchange(current, PlainLine{});
            }
            if (pieces.at(i).isEmpty())
                continue;
            // Neighbouring runs with one link are joined, so a link whose words are partly bold
            // gets its address written once, behind the whole text.
            if (!current.pieces.isEmpty() && current.pieces.last().second == link)
                current.pieces.last().first += pieces.at(i);
            else
                current.pieces.append({pieces.at(i), link});
        }
    }
    // Text behind the last "\n" still becomes a line, with no block attributes.
    if (!current.pieces.isEmpty())
        lines << current;
    return lines;
}

// A linked text whose words differ from its address keeps the address behind it.
QString plainText(const QList<std::pair<QString, QString>> &pieces)
{
    QString out;
    for (const auto &[text, link] : pieces) {
        out += text;
        // The words of a refused link stay; only its address is dropped.
        if (link.isEmpty() || !delta::isAllowedLink(link))
            continue;
        const QString shown = text.trimmed();
        QString bare = link;
        if (bare.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
            bare = bare.mid(7);
        if (shown.compare(link, Qt::CaseInsensitive) != 0 && shown.compare(bare, Qt::CaseInsensitive) != 0)
            out += QStringLiteral(" <") + link + QLatin1Char('>');
    }
    return out;
}

} // namespace

QString documentToPlainText(const Delta &document)
{
    QString text;
    // The number of the next item per list depth; a line outside a list ends the lists.
    QList<int> numbers;
    for (const PlainLine &line : plainLinesOf(document)) {
        QString prefix;
        const QString kind = line.block.value(delta::list()).toString();
        // The clamp keeps the index into numbers within range whatever the document holds.
        const int indent = std::clamp(line.block.value(delta::indent()).toInt(), 0, delta::kMaxIndent);
        if (kind.isEmpty()) {
            numbers.clear();
        } else {
            // Shrinking forgets the counts of deeper levels and growing adds zeros, so a nested
            // list starts again at 1 under each new parent. Ordered items at depths 0, 1, 1, 0, 1
            // are numbered 1, 1, 2, 2, 1.
            numbers.resize(indent + 1);
            prefix = QString(3 * indent, QLatin1Char(' '));
            prefix += kind == QLatin1String("ordered") ? QString::number(++numbers[indent]) + QStringLiteral(". ") : QStringLiteral("- ");
        }
        // Prepended so that the quote mark stands before the list's indent and number.
        if (line.block.value(delta::blockquote()).toBool())
            prefix.prepend(QStringLiteral("> "));
        text += prefix + plainText(line.pieces) + QLatin1Char('\n');
    }
    // Also removes blank lines at the end, so a document of blank lines alone gives an empty text.
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    text.truncate(end);
    return text;
}

std::optional<QString> cssColor(const QVariant &value)
{
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString trimmed = value.toString().trimmed();
    // Alpha comes first in the document's form: "#FFCC0000" gives "#cc0000", and "#80CC0000" has
    // alpha 128 of 255 and gives "rgba(204, 0, 0, 0.50)".
    static const QRegularExpression argb(QStringLiteral("^#([0-9a-fA-F]{2})([0-9a-fA-F]{6})$"));
    const QRegularExpressionMatch m = argb.match(trimmed);
    // Text in another form is returned without a check; safeCssColor does the checking for the
    // mail.
    if (!m.hasMatch())
        return trimmed;
    const int alpha = m.captured(1).toInt(nullptr, 16);
    const QString rgb = m.captured(2).toLower();
    if (alpha == 255)
        return QLatin1Char('#') + rgb;
    const uint n = rgb.toUInt(nullptr, 16);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(n >> 16 & 0xff).arg(n >> 8 & 0xff).arg(n & 0xff).arg(alpha / 255.0, 0, 'f', 2);
}

namespace {

// A colour as it may go out: what cssColor gives for a document colour, or a colour name.
std::optional<QString> safeCssColor(const QVariant &value)
{
    const std::optional<QString> css = cssColor(value);
    // Anchored at both ends, so a value with a quote, a semicolon or a second declaration is
    // refused whole. The rgba branch matches exactly the spacing and two decimals that cssColor
    // writes. A name is checked for its letters and length only.
    static const QRegularExpression safe(
        QStringLiteral("^(#[0-9a-fA-F]{6}|rgba\\(\\d{1,3}, \\d{1,3}, \\d{1,3}, [01]\\.\\d\\d\\)|[a-zA-Z]{3,20})$"));
    if (!css || !safe.match(*css).hasMatch())
        return std::nullopt;
    return css;
}

QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// The text escaped with its spacing kept as a reader shows it: a blank at the start of a line or
// after another blank as a no-break space, a tab in a span that keeps it. afterBlank carries
// over from the line's text before.
QString spacedHtml(const QString &text, bool &afterBlank)
{
    QString out;
    // Escaping comes first, so the markup added here is not escaped itself. It adds no blanks, so
    // the blank count stays that of the text: "a  b" becomes "a &nbsp;b".
    for (const QChar c : escaped(text)) {
        if (c == u' ') {
            out += afterBlank ? QStringLiteral("&nbsp;") : QStringLiteral(" ");
            afterBlank = true;
        } else if (c == u'\t') {
            out += QStringLiteral("<span style=\"white-space: pre\">\t</span>");
            afterBlank = true;
        } else {
            out += c;
            afterBlank = false;
        }
    }
    return out;
}

// Wraps from the inside out: underline, strike, italic, bold, then the style span, with the link
// outermost.
QString inlineHtml(const QString &text, const DeltaAttributes &a, bool &afterBlank)
{
    QString out = spacedHtml(text, afterBlank);
    // Both values go in with one arg call, which replaces them in a single pass. With chained
    // calls a "%1" or "%2" typed in the text would be taken for a placeholder.
    const auto wrap = [&out](const char *tag) { out = QStringLiteral("<%1>%2</%1>").arg(QLatin1String(tag), out); };
    if (a.value(delta::underline()).toBool())
        wrap("u");
    if (a.value(delta::strike()).toBool())
        wrap("s");
    if (a.value(delta::italic()).toBool())
        wrap("em");
    if (a.value(delta::bold()).toBool())
        wrap("strong");
    QStringList style;
    if (const auto color = safeCssColor(a.value(delta::color())))
        style << QStringLiteral("color: ") + *color;
    if (const auto background = safeCssColor(a.value(delta::background())))
        style << QStringLiteral("background-color: ") + *background;
    bool sized = false;
    // A missing or unreadable size leaves sized false and writes no font-size.
    const int size = a.value(delta::size()).toInt(&sized);
    if (sized && size >= delta::kMinSize && size <= delta::kMaxSize)
        style << QStringLiteral("font-size: %1px").arg(size);
    if (!style.isEmpty())
        out = QStringLiteral("<span style=\"%1\">%2</span>").arg(escaped(style.join(QStringLiteral("; "))), out);
    const QString link = a.value(delta::link()).toString().trimmed();
    if (delta::isAllowedLink(link))
        out = QStringLiteral("<a href=\"%1\" target=\"_blank\">%2</a>").arg(escaped(link), out);
    return out;
}

// A finished line: its inline markup, and the attributes of the op that held its "\n".
struct Line {
    QString html;
    DeltaAttributes block;
};

std::vector<Line> linesOf(const Delta &document)
{
    std::vector<Line> lines;
    QString current;
    bool afterBlank = true; // a line's first blank shows
    for (const DeltaOp &op : document) {
        const QStringList pieces = op.insert.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (i > 0) {
                lines.push_back({current, op.attributes});
                current.clear();
                afterBlank = true;
            }
            // Empty pieces are skipped, so a blank line has an empty html; the block builders test
            // for that to add a break.
            if (!pieces.at(i).isEmpty())
                current += inlineHtml(pieces.at(i), op.attributes, afterBlank);
        }
    }
    if (!current.isEmpty())
        lines.push_back({current, {}});
    return lines;
}

// The style attribute of a block: its alignment and indent, then the kind's own.
QString blockStyle(const DeltaAttributes &block, const QString &own = {})
{
    QStringList style;
    if (!own.isEmpty())
        style << own;
    // Only these three values are written, so no other text from the document gets into the
    // attribute.
    const QString align = block.value(delta::align()).toString();
    if (align == QLatin1String("center") || align == QLatin1String("right") || align == QLatin1String("justify"))
        style << QStringLiteral("text-align: ") + align;
    const int indent = block.value(delta::indent()).toInt();
    // List items show their indent by nesting, so padding would count it twice. Elsewhere indent 2
    // gives 6em. It follows the kind's own style, so for an indented quote this later padding-left
    // wins over the 16px.
    if (indent > 0 && !block.contains(delta::list()))
        style << QStringLiteral("padding-left: %1em").arg(3 * std::min(indent, delta::kMaxIndent));
    return style.isEmpty() ? QString() : QStringLiteral(" style=\"") + style.join(QStringLiteral("; ")) + QLatin1Char('"');
}

// Names the group a line belongs to; except for "list", the name is also the HTML tag. The order
// decides when attributes meet: list before heading, heading before quote. A heading level outside
// 1 to 3 is ignored.
QString lineKind(const DeltaAttributes &block)
{
    if (block.contains(delta::list()))
        return QStringLiteral("list");
    const int header = block.value(delta::header()).toInt();
    if (header >= 1 && header <= 3)
        return QStringLiteral("h%1").arg(header);
    if (block.value(delta::blockquote()).toBool())
        return QStringLiteral("blockquote");
    return QStringLiteral("div");
}

// Lists nested by indent: a deeper item opens its list inside the item before it.
QString listHtml(const std::vector<Line> &items)
{
    struct Open {
        QString tag;
        int indent;
    };
    // The lists still open, outermost first, with indents rising strictly. Each has its last <li>
    // unclosed so that a deeper list can go inside it. Items at indents 0, 1, 0 give
    // <ul><li>a<ul><li>b</li></ul></li><li>c</li></ul>.
    std::vector<Open> open;
    QString out;
    for (const Line &item : items) {
        const QString tag = item.block.value(delta::list()).toString() == QLatin1String("ordered") ? QStringLiteral("ol") : QStringLiteral("ul");
        const int indent = std::clamp(item.block.value(delta::indent()).toInt(), 0, delta::kMaxIndent);
        while (!open.empty() && open.back().indent > indent) {
            out += QStringLiteral("</li></") + open.back().tag + QLatin1Char('>');
            open.pop_back();
        }
        if (!open.empty() && open.back().indent == indent) {
            out += QStringLiteral("</li>");
            // A change between ordered and bulleted at one depth ends the list; the step below
            // then opens one of the new kind.
            if (open.back().tag != tag) {
                out += QStringLiteral("</") + open.back().tag + QLatin1Char('>');
                open.pop_back();
            }
        }
        // A jump over several levels opens a single list that remembers the item's real indent.
        if (open.empty() || open.back().indent < indent) {
            out += QLatin1Char('<') + tag + QLatin1Char('>');
            open.push_back({tag, indent});
        }
        out += QStringLiteral("<li") + blockStyle(item.block) + QLatin1Char('>') + (item.html.isEmpty() ? QStringLiteral("<br/>") : item.html);
    }
    while (!open.empty()) {
        out += QStringLiteral("</li></") + open.back().tag + QLatin1Char('>');
        open.pop_back();
    }
    return out;
}

} // namespace

QString documentToEmailHtml(const Delta &document)
{
    const std::vector<Line> lines = linesOf(document);
    QString out;
    for (std::size_t i = 0; i < lines.size();) {
        const QString kind = lineKind(lines[i].block);
        std::size_t end = i + 1;
        // A group: the lines of one kind; plain lines, headings and quotes also of one format.
        while (end < lines.size() && lineKind(lines[end].block) == kind && (kind == QLatin1String("list") || lines[end].block == lines[i].block))
            ++end;
        const std::vector<Line> group(lines.begin() + qsizetype(i), lines.begin() + qsizetype(end));
        if (kind == QLatin1String("list")) {
            out += listHtml(group);
        } else {
            QStringList parts;
            for (const Line &line : group)
                parts << line.html;
            QString content = parts.join(QStringLiteral("<br/>"));
            // Lines "a" and "" join to "a<br/>" and get a second break here; a lone blank line
            // becomes <div><br/></div>.
            if (group.back().html.isEmpty()) // a trailing break alone makes no line
                content += QStringLiteral("<br/>");
            const QString own = kind == QLatin1String("blockquote") ? QStringLiteral("border-left: 4px solid #ccc; padding-left: 16px") : QString();
            out += QLatin1Char('<') + kind + blockStyle(lines[i].block, own) + QLatin1Char('>') + content + QStringLiteral("</") + kind + QLatin1Char('>');
        }
        i = end;
    }
    return out;
}
