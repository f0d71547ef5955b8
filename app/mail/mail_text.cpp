/*
 * Turns a mail body into plain text and cuts that text down for two uses. For HTML, one walk over
 * the parsed tree writes separators on entering and leaving elements, freely and in excess, and
 * normalizeText then reduces them to the final form. The two shortening functions take plain text,
 * look at it line by line through forEachLine, stop where quoted history seems to begin, each by
 * its own patterns, and hand the result to clipMarked for the length limit.
 */
#include "mail/mail_text.h"

#include "core/link_scheme.h"
#include "core/text_clip.h"
#include "html/parser.h"

#include <QStringList>

// The line patterns below are hand-written scans rather than regular expressions: each line is
// looked at a bounded number of times, so a megabyte on one line or a hundred thousand short
// lines cost linear time.

namespace {

constexpr qsizetype kSnippetLength = 220;
// Links of this length or longer are left out of the text.
constexpr qsizetype kLinkLimit = 120;
// History that starts at or before this offset is not cut, so a mail that opens with a quote keeps
// its content.
constexpr qsizetype kKeptPrefix = 80;

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == QChar(0xA0);
}

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// Line breaks in the HTML source count as white space here, so only elements produce line feeds. A
// run that spans two text nodes can still give two blanks; normalizeText merges them.
void appendCollapsed(QString &out, const QString &text)
{
    bool inSpace = false;
    for (QChar c : text) {
        if (c.isSpace()) {
            inSpace = true;
            continue;
        }
        if (inSpace)
            out += u' ';
        inSpace = false;
        out += c;
    }
    // The trailing blank must stay: in "Hello <b>you</b>" it is all that separates the two words.
    if (inSpace)
        out += u' ';
}

bool isBlockElement(const html::Element &e)
{
    static const QStringList names = {QStringLiteral("p"),  QStringLiteral("div"), QStringLiteral("tr"), QStringLiteral("li"), QStringLiteral("h1"),    QStringLiteral("h2"),
                                      QStringLiteral("h3"), QStringLiteral("h4"),  QStringLiteral("h5"), QStringLiteral("h6"), QStringLiteral("table"), QStringLiteral("blockquote"),
                                      QStringLiteral("section")};
    for (const QString &n : names) {
        if (e.is(n))
            return true;
    }
    return false;
}

void enter(QString &out, const html::Element &e)
{
    if (e.is(u"li"))
        out += u"\n• ";
    else if (e.is(u"td") || e.is(u"th"))
        out += u' ';
}

void leave(QString &out, const html::Element &e)
{
    if (e.is(u"a")) {
        const QString href = e.attribute(u"href");
        // An anchor reading "Docs" becomes "Docs (target)"; one whose text already holds the exact
        // target gets nothing added.
        if (isWebLink(href) && href.size() < kLinkLimit && !html::textContent(e).contains(href))
            out += QStringLiteral(" (") + href + u')';
    }
    if (isBlockElement(e))
        out += u'\n';
}

// The length of the start the attribution pattern demands before its closing word: "On", "Le",
// "Am" or a date d.d.dd / dd/dd/dd (one or two digits, "." or "/", then at least two digits).
// -1 when the line does not start so.
qsizetype attributionPrefix(QStringView line)
{
    if (line.startsWith(u"On") || line.startsWith(u"Le") || line.startsWith(u"Am"))
        return 2;
    // Traced for "12.3.24": the first group ends at index 3, the second at 5, two digits follow,
    // and the result is 7.
    qsizetype i = 0;
    for (int group = 0; group < 2; ++group) {
        const qsizetype start = i;
        while (i < line.size() && isAsciiDigit(line[i]))
            ++i;
        const qsizetype digits = i - start;
        if (digits < 1 || digits > 2 || i >= line.size() || (line[i] != u'.' && line[i] != u'/'))
            return -1;
        ++i;
    }
    if (i + 1 >= line.size() || !isAsciiDigit(line[i]) || !isAsciiDigit(line[i + 1]))
        return -1;
    return i + 2;
}

// minStart keeps the closing word from overlapping the prefix that attributionPrefix has already
// matched.
bool endsWithWord(QStringView line, qsizetype minStart)
{
    static const QStringList words = {QStringLiteral("wrote"), QStringLiteral("yazdı"), QStringLiteral("schrieb"), QStringLiteral("a écrit")};
    for (const QString &w : words) {
        if (line.size() - w.size() >= minStart && line.endsWith(w))
            return true;
    }
    return false;
}

// ^(On|Le|Am|\d{1,2}[./]\d{1,2}[./]\d{2,4}).*(wrote|yazdı|schrieb|a écrit):?$
bool isAttribution(QStringView line)
{
    const qsizetype prefix = attributionPrefix(line);
    if (prefix < 0)
        return false;
    return endsWithWord(line, prefix) || (line.endsWith(u':') && endsWithWord(line.chopped(1), prefix));
}

// ^(>|-----Original Message-----|-----Orijinal İleti-----|From: .+|Kimden: .+|On .+ wrote:|.+ tarihinde .+ yazdı:)
bool startsHistory(QStringView line)
{
    if (line.startsWith(u'>') || line.startsWith(u"-----Original Message-----")
        || line.startsWith(u"-----Orijinal İleti-----"))
        return true;
    // The sizes 6 and 8 are those of the labels, so at least one character must follow them.
    if ((line.startsWith(u"From: ") && line.size() > 6) || (line.startsWith(u"Kimden: ") && line.size() > 8))
        return true;
    // Searching from 4, one past "On ", demands at least one character before " wrote:".
    if (line.startsWith(u"On ") && line.indexOf(u" wrote:", 4) >= 0)
        return true;
    const QStringView tarihinde = u" tarihinde ";
    const qsizetype at = line.indexOf(tarihinde, 1);
    return at >= 1 && line.indexOf(u" yazdı:", at + tarihinde.size() + 1) >= 0;
}

// Calls visit(line, offset) for each line (split at line feeds) until it returns false.
template <typename Visit>
void forEachLine(const QString &text, Visit visit)
{
    qsizetype pos = 0;
    while (true) {
        qsizetype end = text.indexOf(u'\n', pos);
        // An empty text is still visited once, as one empty line, and so is the empty rest after a
        // final line feed.
        const bool last = end < 0;
        if (last)
            end = text.size();
        if (!visit(QStringView(text).mid(pos, end - pos), pos) || last)
            return;
        pos = end + 1;
    }
}

} // namespace

QString htmlToText(const QString &html)
{
    const std::unique_ptr<html::Document> doc = html::parse(html);
    html::removeAll(doc->querySelectorAll(u"style, script, head, title"));
    const html::Node *start = doc->body();
    if (!start)
        start = doc->documentElement();
    if (!start)
        return QString();

    QString out;
    const html::Node *n = start;
    // Walks in document order without recursion, so the depth of the markup does not use up the
    // call stack.
    while (true) {
        const html::Element *e = n->asElement();
        bool descend = false;
        if (e && e->is(u"br")) {
            out += u'\n';
        } else if (e) {
            enter(out, *e);
            descend = true;
        } else if (const html::Text *t = n->asText()) {
            appendCollapsed(out, t->data());
        }
        // An element without children falls through to the leaving loop, so an empty paragraph
        // still ends its line.
        if (descend && n->firstChild()) {
            n = n->firstChild();
            continue;
        }
        // Leaving n, then every ancestor whose last child was n.
        while (true) {
            if (const html::Element *done = n->asElement(); done && !done->is(u"br"))
                leave(out, *done);
            // Stopping at start keeps the walk inside the chosen subtree: its own siblings are not
            // visited.
            if (n == start || n->nextSibling())
                break;
            n = n->parent();
        }
        if (n == start)
            break;
        n = n->nextSibling();
    }
    return normalizeText(out);
}

// Line feeds and blanks are only remembered, and written when the next other character arrives.
// For example "a \t b \r\n\r\n\r\n c" gives "a b", two line feeds and "c".
QString normalizeText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    int newlines = 0;
    bool blank = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            continue;
        if (c == u'\n') {
            blank = false; // blanks before a line feed go
            ++newlines;
            continue;
        }
        if (isBlank(c)) {
            blank = newlines == 0; // and so do blanks after one
            continue;
        }
        if (newlines)
            out += newlines == 1 ? u"\n" : u"\n\n";
        else if (blank)
            out += u' ';
        newlines = 0;
        blank = false;
        out += c;
    }
    return out.trimmed();
}

QString makeSnippet(const QString &text)
{
    QStringList kept;
    qsizetype joined = 0;
    forEachLine(text, [&](QStringView raw, qsizetype) {
        // Trimming lets the usual signature line "-- " match "--" below.
        const QStringView line = raw.trimmed();
        if (line == u"--")
            return false;
        if (line.startsWith(u'>'))
            return true;
        if (isAttribution(line))
            return false;
        if (line.isEmpty())
            return true;
        // Counts the joining blank as well, so joined equals the length of kept.join.
        joined += (kept.isEmpty() ? 0 : 1) + line.size();
        kept.append(line.toString());
        // Reading goes on until the limit is exceeded, not just reached, so clipMarked can tell
        // that something was cut.
        return joined <= kSnippetLength;
    });
    return clipMarked(kept.join(u' '), kSnippetLength);
}

QString trimForAi(const QString &text, int max)
{
    qsizetype cut = -1;
    forEachLine(text, [&cut](QStringView line, qsizetype offset) {
        if (!startsHistory(line))
            return true;
        cut = offset;
        return false;
    });
    // Only the first history line counts: if it lies within the kept prefix, later ones are not
    // looked for and the whole text stays.
    QString result = (cut > kKeptPrefix ? text.left(cut) : text).trimmed();
    return clipMarked(result, qMax(max, 0));
}
