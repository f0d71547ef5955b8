// Outside text that asks for unbounded work: the address scan of plain text against its pattern
// and on the shapes that made the pattern quadratic, and the layout bounds on tables and on runs
// of text without a break. Each hostile case checks what bounds the work (depth, spans, grid,
// longest run) and that the text stays.
#include "html/parser.h"
#include "html/serializer.h"
#include "render/layout_bounds.h"
#include "render/markdown_parse.h"
#include "render/text_links.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The pattern the scan follows, as a regular expression, and its use: the reference for small
// inputs (on long ones it is quadratic).
QList<textlinks::Span> referenceSpans(const QString &text)
{
    static const QRegularExpression link(QStringLiteral(
        "(?:(?i:https?://|www\\.)[^\\s<>\"']+|[A-Za-z0-9_.+\\-]+@[A-Za-z0-9_\\-]+\\.[A-Za-z0-9_.\\-]+)"));
    static const QRegularExpression trailing(QStringLiteral("[.,;:!?)\\]]+$"));
    QList<textlinks::Span> out;
    // The end of the previous match; text from here to the next match has not been put out yet.
    qsizetype last = 0;
    for (auto it = link.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Text between two matches becomes a span with an empty target, which is what marks plain
        // text throughout these tests.
        if (m.capturedStart() > last)
            out.append({text.sliced(last, m.capturedStart() - last), {}});
        QString shown = m.captured();
        QString after;
        if (const QRegularExpressionMatch t = trailing.match(shown); t.hasMatch()) {
            after = t.captured();
            shown.chop(after.size());
        }
        if (!shown.isEmpty()) {
            QString target = shown;
            if (shown.contains(u'@') && !shown.startsWith(u"http", Qt::CaseInsensitive))
                target = u"mailto:"_s + shown;
            else if (shown.startsWith(u"www.", Qt::CaseInsensitive))
                target = u"https://"_s + shown;
            out.append({shown, target});
        }
        // The punctuation cut off goes out as its own plain span, so the spans joined still give
        // the whole text.
        if (!after.isEmpty())
            out.append({after, {}});
        last = m.capturedEnd();
    }
    if (last < text.size())
        out.append({text.sliced(last), {}});
    return out;
}

// Plain spans are written without any mark, so two plain neighbours read the same as one.
// Comparisons through this text therefore check links and characters, not how plain text is
// divided.
QString describe(const QList<textlinks::Span> &spans)
{
    QString out;
    for (const textlinks::Span &span : spans)
        out += span.target.isEmpty() ? span.text : u'[' + span.text + u'|' + span.target + u']';
    return out;
}

// Drops the targets and keeps the shown text; the result equals the input only if the scan lost,
// added and moved nothing.
QString joined(const QList<textlinks::Span> &spans)
{
    QString out;
    for (const textlinks::Span &span : spans)
        out += span.text;
    return out;
}

// A span counts as a link by its target alone, whatever its text looks like.
qsizetype linkCount(const QList<textlinks::Span> &spans)
{
    return std::count_if(spans.begin(), spans.end(), [](const textlinks::Span &s) { return !s.target.isEmpty(); });
}

QString repeated(const QString &piece, qsizetype times)
{
    return piece.repeated(times);
}

// The longest stretch of characters without white space or a break opportunity.
qsizetype longestRun(const QString &text)
{
    qsizetype longest = 0;
    qsizetype run = 0;
    for (const QChar c : text) {
        // Only the break character, a plain space and a newline end a run; a no-break space counts
        // on. The count is in UTF-16 units, so one emoji adds two.
        run = (c == layoutbounds::kBreak || c == u' ' || c == u'\n') ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

// The measures the table cases compare. The widest span starts at 1, so a body without cells, or
// with cells that have no span attribute, reports 1 and not 0.
struct TableShape {
    int depth = 0;       // tables inside tables, the outermost counting 1
    int tables = 0;
    int cells = 0;
    int widestSpan = 1;  // the largest colspan or rowspan left
};

// Walks everything below the root in document order; the root itself is not counted.
TableShape shapeOf(html::Node &root)
{
    TableShape shape;
    for (html::Node *n = root.firstChild(); n; n = n->nextInOrder(&root)) {
        const html::Element *e = n->asElement();
        if (!e)
            continue;
        if (e->localName() == u"table") {
            ++shape.tables;
            // Counts the table itself and each table above it, stopping below the root: a table in
            // a cell of an outermost table gets 2.
            int depth = 0;
            for (const html::Node *p = e; p && p != &root; p = p->parent())
                depth += p->asElement() && p->asElement()->localName() == u"table";
            shape.depth = std::max(shape.depth, depth);
        } else if (e->localName() == u"td" || e->localName() == u"th") {
            ++shape.cells;
            // A missing or unreadable attribute converts to 0, which the starting value of 1
            // outweighs.
            shape.widestSpan = std::max({shape.widestSpan, e->attribute(u"colspan").toInt(), e->attribute(u"rowspan").toInt()});
        }
    }
    return shape;
}

// The body of the HTML with the table bounds applied.
std::unique_ptr<html::Document> bounded(const QString &markup)
{
    // The returned document owns the nodes, so callers must hold it for as long as they look at
    // its body.
    std::unique_ptr<html::Document> doc = html::parse(markup);
    layoutbounds::boundTables(*doc->body());
    return doc;
}

// Puts the inner markup in the innermost cell: a depth of 2 opens two tables, writes the content
// once and closes both.
QString nested(int depth, const QString &inner)
{
    return repeated(u"<table><tr><td>"_s, depth) + inner + repeated(u"</td></tr></table>"_s, depth);
}


// The inline pattern of the AI's Markdown as one regular expression, split as the dialect
// splits: the reference for small inputs (on long ones it is quadratic without the JIT).
void referenceInline(const QString &text, const MdSpan &look, QList<MdSpan> &out)
{
    // One alternative matches at a time: group 1 is bold, 2 code, 3 and 4 a link's label and
    // address, 5 italic, 6 a bare address. The dot does not match a newline, so bold stays on one
    // line. With Unicode properties on, ş counts as a word character and a no-break space as white
    // space.
    static const QRegularExpression pattern(
        uR"(\*\*(.+?)\*\*|`([^`]+)`|\[([^\]]+)\]\(((?i:https?)://[^\s)]+)\))"
        uR"(|(?<![*\w])\*([^*\s][^*]*?)\*(?![*\w])|((?i:https?)://[^\s)<>]+))"_s,
        QRegularExpression::UseUnicodePropertiesOption);
    // Plain text takes on the look of what surrounds it, so text inside bold stays bold. Empty
    // parts are dropped, since an empty span would upset the comparison of spans.
    const auto plain = [&](const QString &part) {
        if (!part.isEmpty()) {
            MdSpan span = look;
            span.text = part;
            out << span;
        }
    };
    qsizetype at = 0;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        plain(text.mid(at, m.capturedStart() - at));
        // Moved on before the branches, because a bare address puts out its own tail and the next
        // plain part must start after the whole match.
        at = m.capturedEnd();
        MdSpan span = look;
        // A group that took no part in the match has a start of -1, which tells the alternatives
        // apart.
        if (m.capturedStart(1) >= 0) {
            span.bold = true;
            // The inside is split again with bold already set: "**a *b* c**" gives bold "a ", bold
            // italic "b" and bold " c". The recursion ends because each inner text is shorter by
            // its markers.
            referenceInline(m.captured(1), span, out);
        } else if (m.capturedStart(2) >= 0) {
            // Code is not split again, so stars and brackets inside it stay as typed.
            span.code = true;
            span.text = m.captured(2);
            out << span;
        } else if (m.capturedStart(3) >= 0) {
            // The label is taken as it stands too; markers in it are not read.
            span.text = m.captured(3);
            span.link = m.captured(4);
            out << span;
        } else if (m.capturedStart(5) >= 0) {
            span.italic = true;
            referenceInline(m.captured(5), span, out);
        } else {
            const QString address = m.captured(6);
            qsizetype end = address.size();
            while (end > 0 && QStringView(u".,;:!?").contains(address.at(end - 1)))
                --end;
            span.text = address.left(end);
            span.link = span.text;
            out << span;
            plain(address.mid(end));
        }
    }
    // The rest after the last match, or the whole text when nothing matched.
    plain(text.mid(at));
}

// Markers and the addresses behind labels are not in the spans, so this equals the input only
// where no markup was taken out.
QString joinedInline(const QList<MdSpan> &spans)
{
    QString out;
    for (const MdSpan &s : spans)
        out += s.text;
    return out;
}

// Writes each span with its bold, italic and code flags, its link and its text. Unlike the
// description of link spans, it shows every boundary, so plain text must be split at the same
// places too.
QString describeInline(const QList<MdSpan> &spans)
{
    QString out;
    for (const MdSpan &s : spans)
        out += u'[' + QString::number(s.bold) + QString::number(s.italic) + QString::number(s.code) + u'|' + s.link + u'|' + s.text + u']';
    return out;
}

} // namespace

// Qt Test runs each function ending in _data first and then its partner once per row, fetching the
// columns by name. The random cases compare with the reference patterns; the large inputs are
// never given to those patterns and are checked by counts and kept text instead.
class TestRenderHostile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void textLinks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // spans as [text|target] or plain text

        QTest::newRow("www with full stop") << u"Bakın: www.ornek.com."_s << u"Bakın: [www.ornek.com|https://www.ornek.com]."_s;
        // The exclamation mark is no host character, so the match already ends before it; in the
        // row above, the full stop is matched and then cut off.
        QTest::newRow("mail with bang") << u"a.b+c@x-y.com.tr!"_s << u"[a.b+c@x-y.com.tr|mailto:a.b+c@x-y.com.tr]!"_s;
        // The closing bracket may stand in a web address, so it is matched first and given back as
        // trailing punctuation.
        QTest::newRow("bracket after address") << u"(bkz. https://ornek.com/a?b=1)"_s
                                               << u"(bkz. [https://ornek.com/a?b=1|https://ornek.com/a?b=1])"_s;
        // The scheme in any letter case: a capitalised web link is a link, not a mail address inside it.
        QTest::newRow("capital scheme") << u"HTTP://ORNEK.COM/x"_s << u"[HTTP://ORNEK.COM/x|HTTP://ORNEK.COM/x]"_s;
        QTest::newRow("address inside a capitalised web link")
            << u"Https://a.com/u@b.com"_s << u"[Https://a.com/u@b.com|Https://a.com/u@b.com]"_s;
        QTest::newRow("www in capitals") << u"WWW.ornek.com"_s << u"[WWW.ornek.com|https://WWW.ornek.com]"_s;
        QTest::newRow("angle brackets and quotes end it")
            << u"<https://a.com/x>\"http://b.com\""_s << u"<[https://a.com/x|https://a.com/x]>\"[http://b.com|http://b.com]\""_s;
        QTest::newRow("address inside a web link stays the web link")
            << u"http://a.com/u@b.com"_s << u"[http://a.com/u@b.com|http://a.com/u@b.com]"_s;
        QTest::newRow("several punctuation") << u"https://a.com/x?!.;"_s << u"[https://a.com/x|https://a.com/x]?!.;"_s;
        // A plus may stand in the name but not in the host, so the first address ends at "c" and
        // the second starts with "+d".
        QTest::newRow("mail right after a mail") << u"a@b.c+d@e.f"_s << u"[a@b.c|mailto:a@b.c][+d@e.f|mailto:+d@e.f]"_s;
        QTest::newRow("www inside a name that is no mail") << u"xwww.a@b"_s << u"x[www.a@b|mailto:www.a@b]"_s;
        QTest::newRow("no links") << u"Merhaba, nasılsın?"_s << u"Merhaba, nasılsın?"_s;
    }

    void textLinks()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(describe(textlinks::spans(text)), expected);
    }

    // Random texts of the pieces the pattern turns on give the spans of the pattern itself.
    void textLinksFollowThePattern()
    {
        const QStringList pieces{u"http://"_s, u"HTTPS://"_s, u"wWw."_s, u"a"_s, u"Z9"_s, u"@"_s, u"."_s, u"-"_s,
                                 u"+"_s,       u"_"_s,        u" "_s,    u"\t"_s, u"<"_s, u"\""_s, u"'"_s, u")"_s,
                                 u"!"_s,       u"ş"_s,        u"x.y"_s,  u"b@c.d"_s, u"\u00A0"_s, u"😀"_s};
        // A fixed seed gives the same texts on each run, so a failure can be repeated.
        QRandomGenerator random(7);
        for (int i = 0; i < 5000; ++i) {
            QString text;
            // The upper bound is excluded: a text has 1 to 13 pieces.
            const int length = random.bounded(1, 14);
            for (int k = 0; k < length; ++k)
                text += pieces[random.bounded(int(pieces.size()))];
            QCOMPARE(describe(textlinks::spans(text)), describe(referenceSpans(text)));
        }
    }

    void hostileTextLinks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("links");
        // Trying the name again from each letter would cost about 1.5 million squared over two,
        // more than a million million steps, before finding no host.
        QTest::newRow("long name ending in @") << QString(1'500'000, u'a') + u'@' << 0;
        QTest::newRow("dotted name ending in @") << repeated(u"ab.c-"_s, 300'000) + u'@' << 0;
        QTest::newRow("many @ without a dot") << repeated(u"ab@"_s, 500'000) << 0;
        QTest::newRow("host that never ends") << u"a@"_s + QString(1'000'000, u'b') << 0;
        // The final full stop is cut off the address and becomes a plain span, so there is one
        // link but two spans.
        QTest::newRow("one long web address") << u"http://"_s + QString(1'000'000, u'x') + u"."_s << 1;
        // The pattern wants at least one character after the slashes, and the space there denies
        // it.
        QTest::newRow("schemes without address") << repeated(u"http:// "_s, 200'000) << 0;
        QTest::newRow("many short addresses") << repeated(u"a@b.co "_s, 100'000) << 100'000;
    }

    void hostileTextLinks()
    {
        QFETCH(QString, text);
        QFETCH(int, links);
        const QList<textlinks::Span> spans = textlinks::spans(text);
        // Checked besides the count, because a scan that gave up early could also report no links.
        QCOMPARE(joined(spans), text);
        QCOMPARE(linkCount(spans), links);
    }

    // Random inline texts of the pieces the pattern turns on split as the pattern splits them.
    void markdownInlineFollowsThePattern()
    {
        // "http:/" is a scheme that just fails; ş, _ and 7 are word characters, which decide
        // whether a star beside them may open or close italics.
        const QStringList pieces{u"*"_s, u"**"_s, u"`"_s,  u"["_s, u"]"_s,  u"("_s,  u")"_s, u"https://"_s, u"HTTP://"_s, u"http:/"_s,
                                 u"a"_s, u"ş"_s,  u"_"_s,  u"7"_s, u" "_s,  u"\n"_s, u"<"_s, u"."_s,        u"!"_s,       u"😀"_s,
                                 u"\u00A0"_s, u"x.y"_s};
        QRandomGenerator random(5);
        for (int i = 0; i < 20000; ++i) {
            QString text;
            const int length = random.bounded(1, 14);
            for (int k = 0; k < length; ++k)
                text += pieces[random.bounded(int(pieces.size()))];
            QList<MdSpan> expected;
            referenceInline(text, MdSpan{}, expected);
            // The failing text is printed, as the random input cannot be read from the row name.
            QVERIFY2(describeInline(parseInline(text)) == describeInline(expected), qPrintable(text));
        }
    }

    // Openers that sent the pattern to the end of the text (or to one far tail) from each of them.
    void hostileMarkdownInline_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("spans");
        QTest::newRow("unclosed brackets") << repeated(u"[a"_s, 150'000) << 1;
        // The link never closes, so its brackets stay plain text and the address after them
        // matches as a bare one: two spans.
        QTest::newRow("brackets before one far tail") << repeated(u"[a"_s, 100'000) + u"](http://"_s + QString(100'000, u'x') << 2;
        // Each star stands between word characters, so none opens italics and all of it stays one
        // plain span.
        QTest::newRow("stars inside words") << repeated(u"a*b"_s, 100'000) << 1;
        // The newlines keep the two pairs of stars from meeting, so they stay in the text.
        QTest::newRow("bold across lines") << u"**"_s + repeated(u"a\n"_s, 150'000) + u"**"_s << 1;
        // Each piece gives four spans, the bold, a space, the code and a space: 4 times 20,000 is
        // 80,000.
        QTest::newRow("many short spans") << repeated(u"**k** `c` "_s, 20'000) << 80'000;
    }

    void hostileMarkdownInline()
    {
        QFETCH(QString, text);
        QFETCH(int, spans);
        const QList<MdSpan> got = parseInline(text);
        QCOMPARE(got.size(), spans);
        // Only the rows with one or two spans keep their markers; in the row of many spans the
        // stars and backticks are gone from the text.
        if (spans <= 2)
            QCOMPARE(joinedInline(got), text);
    }

    // An answer is shown up to a length, cut at a line end, and its tables up to a row count.
    void shownMarkdown_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<int>("lastLength"); // of the last block's text; -1: table rows
        const QString line = u"Bir satır yazı, **kalın**.\n"_s;
        // The expected length is the line without its newline. It includes the stars, since a
        // paragraph holds its text before the inline split.
        QTest::newRow("short stays whole") << line.repeated(10) << false << int(line.size() - 1);
        QTest::newRow("cut at a line end") << line.repeated(2'000) << true << int(line.size() - 1);
        // With no line end to cut at, the text is cut at exactly the limit.
        QTest::newRow("one line cut at the limit") << QString(50'000, u'x') << true << int(kMaxShownLength);
        QTest::newRow("rows past the limit") << u"| a | b |\n|--|--|\n"_s + u"| 1 | 2 |\n"_s.repeated(500) << true << -1;
        // The header counts as a row, so one fewer below it reaches the limit without a cut.
        QTest::newRow("rows at the limit") << u"| a | b |\n"_s + u"| 1 | 2 |\n"_s.repeated(kMaxTableRows - 1) << false << -1;
    }

    void shownMarkdown()
    {
        QFETCH(QString, text);
        QFETCH(bool, cut);
        QFETCH(int, lastLength);
        const MdShown shown = parseShownMarkdown(text);
        QCOMPARE(shown.cut, cut);
        QVERIFY(!shown.blocks.isEmpty());
        if (lastLength < 0) {
            QCOMPARE(std::get<MdTable>(shown.blocks.last()).rows.size(), kMaxTableRows);
        } else {
            const MdPara &last = std::get<MdPara>(shown.blocks.last());
            // The last line of the last paragraph: a cut in the middle of a line would leave it
            // shorter than a whole one.
            QCOMPARE(last.text.section(u'\n', -1).size(), lastLength);
            qsizetype total = 0;
            for (const MdBlock &block : shown.blocks)
                total += std::get<MdPara>(block).text.size();
            QVERIFY(total <= kMaxShownLength);
        }
    }

    // A table costs its rows times its widest row: one long row among many short ones cannot
    // make it quadratic.
    void shownTablesBounded_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        const QString shortRows = u"| 1 | 2 |\n"_s.repeated(400);
        // The long row is clipped to the column limit, and that width then sets how many rows fit
        // into the cell limit.
        QTest::newRow("one long row among short ones")
            << u"| a | b |\n|--|--|\n| "_s + u"x | "_s.repeated(2'500) + u"\n"_s + shortRows
            << kMaxTableCells / kMaxTableColumns << kMaxTableColumns;
        QTest::newRow("ten columns keep every row") << (u"| a "_s.repeated(10) + u"|\n"_s).repeated(kMaxTableRows) << kMaxTableRows << 10;
        // Bars with nothing between them still make cells, so the width is clipped although all
        // three rows stay.
        QTest::newRow("rows of bare bars") << u"|"_s.repeated(155) + u"\n"_s + u"|"_s.repeated(1'238) + u"\n"_s + u"|"_s.repeated(160)
                                           << 3 << kMaxTableColumns;
        // The widest row sets the cost for the rest: 15 columns in the header allow the cell limit
        // divided by 15, rounded down, though the other rows have two cells.
        QTest::newRow("a wide header") << u"| a "_s.repeated(15) + u"|\n"_s + shortRows << kMaxTableCells / 15 << 15;
    }

    void shownTablesBounded()
    {
        QFETCH(QString, text);
        QFETCH(int, rows);
        QFETCH(int, columns);
        const MdShown shown = parseShownMarkdown(text);
        const MdTable &table = std::get<MdTable>(shown.blocks.last());
        QCOMPARE(table.rows.size(), rows);
        qsizetype widest = 0;
        for (const QStringList &row : table.rows)
            widest = std::max(widest, row.size());
        QCOMPARE(widest, columns);
        // Fewer rows than the limit means that rows or columns were dropped in these cases. The
        // ten-column case has as many newlines as rows kept, so neither side holds and nothing
        // counts as cut.
        QCOMPARE(shown.cut, rows < kMaxTableRows || text.count(u'\n') > rows);
    }

    void tables_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("tables");
        QTest::addColumn<int>("widestSpan");
        QTest::addColumn<QString>("text");

        const int kept = layoutbounds::kMaxTableDepth;
        QTest::newRow("within the depth") << nested(kept, u"iç"_s) << kept << kept << 1 << u"iç"_s;
        QTest::newRow("twenty deep") << nested(20, u"en içteki"_s) << kept << kept << 1 << u"en içteki"_s;
        QTest::newRow("deep with column groups")
            << nested(kept, u"<table><colgroup><col><col></colgroup><tr><td>c</td></tr></table>"_s) << kept << kept << 1 << u"c"_s;
        // The shallow table stands beside the deep ones and uses up none of their depth, so one
        // table more than the limit remains.
        QTest::newRow("deep beside shallow")
            << u"<table><tr><td>a</td></tr></table>"_s + nested(12, u"b"_s) << kept << kept + 1 << 1 << u"ab"_s;
        QTest::newRow("sane spans kept")
            << u"<table><tr><td colspan=3>x</td></tr><tr><td>1</td><td rowspan=2>2</td><td>3</td></tr></table>"_s << 1 << 1 << 3
            << u"x123"_s;
        QTest::newRow("one huge span clamped")
            << u"<table><tr><td colspan=65535>x</td></tr></table>"_s << 1 << 1 << layoutbounds::kMaxSpan << u"x"_s;
        // Here the table stays but its spans fall to 1, whereas the single huge span above is only
        // clamped.
        QTest::newRow("800 cells of huge spans")
            << u"<table>"_s + repeated(u"<tr><td colspan=65535 rowspan=65535>y</td></tr>"_s, 800) + u"</table>"_s << 1 << 1 << 1
            << QString(800, u'y');
        // Zero tables means the whole table was flattened; with no cells left the widest span is
        // the starting 1. The text of all 500 cells must still be there.
        QTest::newRow("a row too wide") << u"<table><tr>"_s + repeated(u"<td>z</td>"_s, 500) + u"</tr></table>"_s << 0 << 0 << 1
                                        << QString(500, u'z');
        // The widest row counts for every row: 90 columns by 401 rows is a grid of 36,090 places
        // for only 490 cells.
        QTest::newRow("ragged rows, grid too large")
            << u"<table><tr>"_s + repeated(u"<td>c</td>"_s, 90) + u"</tr>"_s + repeated(u"<tr><td>r</td></tr>"_s, 400)
                   + u"</table>"_s
            << 0 << 0 << 1 << QString(90, u'c') + QString(400, u'r');
    }

    void tables()
    {
        QFETCH(QString, html);
        QFETCH(int, depth);
        QFETCH(int, tables);
        QFETCH(int, widestSpan);
        QFETCH(QString, text);
        const auto doc = bounded(html);
        const TableShape shape = shapeOf(*doc->body());
        QCOMPARE(shape.depth, depth);
        QCOMPARE(shape.tables, tables);
        QCOMPARE(shape.widestSpan, widestSpan);
        QCOMPARE(html::textContent(*doc->body()), text);
    }

    // A flattened table keeps its cells' styles and its own, so text and its colours stay
    // together; the tables inside a flattened one are bounded in turn.
    void flattenedTableKeepsStylesAndOrder()
    {
        const QString deepest = u"<table style=\"background:#000\"><tr><td style=\"color:#fff\">koyu</td>"
                                u"<td>ikinci</td></tr></table>"_s;
        // The styled table lies one level below the deepest one kept, so it alone is flattened.
        const auto doc = bounded(nested(layoutbounds::kMaxTableDepth, deepest));
        const QString out = html::innerHtml(*doc->body());
        // The four nested blocks stand for the table, the table body the parser adds, the row and
        // the cell; the styles sit on the first and the last.
        QVERIFY2(out.contains(u"<div style=\"background:#000\"><div><div><div style=\"color:#fff\">koyu</div><div>ikinci</div></div>"), qPrintable(out));
    }

    void longRuns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("changed");
        QTest::newRow("prose stays") << u"Merhaba dünya, bu bir deneme."_s << false;
        QTest::newRow("a run at the limit stays") << QString(layoutbounds::kMaxUnbrokenRun, u'a') << false;
        QTest::newRow("two megabyte word") << QString(2'000'000, u'w') << true;
        // A no-break space does not end a run, so this is one run of 2,000 characters.
        QTest::newRow("no-break spaces break nothing") << repeated(u"a\u00A0"_s, 1000) << true;
        QTest::newRow("pairs of emoji") << repeated(u"😀"_s, 1000) << true;
        QTest::newRow("letters with marks") << repeated(u"e\u0301"_s, 1000) << true;
    }

    void longRuns()
    {
        QFETCH(QString, text);
        QFETCH(bool, changed);
        int run = 0;
        const QString out = layoutbounds::breakLongRuns(text, run);
        QCOMPARE(out != text, changed);
        // Taking the breaks out must give the input back exactly, so breaks are the only change
        // allowed.
        QCOMPARE(layoutbounds::withoutBreaks(out), text);
        // A break may wait for the end of a pair or of a letter's marks, never longer.
        QVERIFY(longestRun(out) <= layoutbounds::kMaxUnbrokenRun + 1);
        for (qsizetype i = out.indexOf(layoutbounds::kBreak); i >= 0; i = out.indexOf(layoutbounds::kBreak, i + 1)) {
            // A break at the very end would separate nothing; this check also keeps the next line
            // within the text.
            QVERIFY(i + 1 < out.size());
            // A break here would split an emoji's surrogate pair or part a letter from its accent.
            QVERIFY(!out[i + 1].isLowSurrogate() && !out[i + 1].isMark());
        }
    }

    // The run goes on across inline markup: a word cut into many elements is one word.
    void longRunsAcrossMarkup()
    {
        const QString sheet = u".a{}"_s.repeated(100);
        // Each element holds two letters, far too few to need a break alone; only a count carried
        // across elements sees the run of 20,000.
        const auto doc = html::parse(repeated(u"<b>ab</b><i>cd</i>"_s, 5000) + u"<style>"_s + sheet + u"</style>"_s);
        layoutbounds::breakLongRuns(*doc->body());
        const QString text = html::textContent(*doc->body());
        // The sheet is taken off first, as its 400 characters have no space and would count as a
        // run. Plain letters need no allowance for pairs or marks, so the limit is exact here.
        QVERIFY(longestRun(text.chopped(sheet.size())) <= layoutbounds::kMaxUnbrokenRun);
        QCOMPARE(layoutbounds::withoutBreaks(text), repeated(u"abcd"_s, 5000) + sheet);
        // A style sheet is no text to lay out: it stays as written.
        QVERIFY(text.endsWith(sheet));
    }
};

// These tests need no window system, so a main function without the GUI application is enough.
QTEST_GUILESS_MAIN(TestRenderHostile)
#include "test_render_hostile.moc"
