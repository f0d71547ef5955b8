/*
 * Turns HTML source into plain text without building a tree from its tags. visibleText walks the
 * input with one index: each step takes a character reference, a comment, a tag or one ordinary
 * character and moves the index past it. plainDocument and plainFragment then wrap the resulting
 * text in nodes.
 */
#include "html/plain_fallback.h"

#include <QStringList>

namespace html::detail {

namespace {

bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

QString tagName(QStringView html, qsizetype from)
{
    qsizetype end = from;
    while (end < html.size() && (isAsciiLetter(html[end]) || (html[end] >= u'0' && html[end] <= u'9')))
        ++end;
    // Lower-cased, so that callers can compare with lower-case names. The result is empty when no
    // letter or digit stands at from, as in "<!doctype>".
    return html.mid(from, end - from).toString().toLower();
}

bool breaksLine(const QString &name)
{
    static const QStringList names{QStringLiteral("br"), QStringLiteral("p"), QStringLiteral("div"), QStringLiteral("tr"), QStringLiteral("li"), QStringLiteral("table"),
                                   QStringLiteral("blockquote"), QStringLiteral("h1"), QStringLiteral("h2"), QStringLiteral("h3"), QStringLiteral("h4"), QStringLiteral("h5"), QStringLiteral("h6")};
    return names.contains(name);
}

// The character a reference at html[at] (the '&') stands for, and its length; none for text
// that is no reference this scan knows.
std::pair<QString, qsizetype> reference(QStringView html, qsizetype at)
{
    const qsizetype semi = html.indexOf(u';', at + 1);
    // At most nine characters may stand between '&' and ';', so a stray '&' far ahead of some
    // semicolon stays text.
    if (semi < 0 || semi - at > 10)
        return {{}, 0};
    const QStringView body = html.mid(at + 1, semi - at - 1);
    static const std::pair<QStringView, QStringView> named[] = {
        {u"amp", u"&"}, {u"lt", u"<"}, {u"gt", u">"}, {u"quot", u"\""}, {u"apos", u"'"}, {u"nbsp", u"\u00A0"}};
    for (const auto &[name, text] : named) {
        if (body == name)
            return {text.toString(), semi - at + 1};
    }
    if (body.size() > 1 && body[0] == u'#') {
        bool ok = false;
        const bool hex = body[1] == u'x' || body[1] == u'X';
        // For "&#65;" body is "#65" and the code 65 gives "A" with length 5; for "&#x41;" the
        // digits start after the 'x'.
        const uint code = (hex ? body.mid(2) : body.mid(1)).toUInt(&ok, hex ? 16 : 10);
        // Zero, surrogates and values past the end of Unicode are no characters; such a reference
        // stays in the text as written.
        if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
            const char32_t c = code;
            return {QString::fromUcs4(&c, 1), semi - at + 1};
        }
    }
    return {{}, 0};
}

} // namespace

QString visibleText(QStringView html)
{
    QString out;
    // Each step adds no more code units than it consumes, so this capacity is enough.
    out.reserve(html.size());
    qsizetype i = 0;
    while (i < html.size()) {
        const QChar c = html[i];
        // Null at the end of the input, so a last '<' counts as text, like the one in "a < b".
        const QChar next = i + 1 < html.size() ? html[i + 1] : QChar();
        if (c == u'&') {
            const auto [text, length] = reference(html, i);
            if (length > 0) {
                out += text;
                i += length;
                continue;
            }
        } else if (c == u'<' && (isAsciiLetter(next) || next == u'/' || next == u'!' || next == u'?')) {
            if (html.mid(i, 4) == u"<!--") {
                const qsizetype end = html.indexOf(u"-->", i + 4);
                // A comment that is never closed swallows the rest of the input.
                i = end < 0 ? html.size() : end + 3;
                continue;
            }
            const qsizetype end = html.indexOf(u'>', i + 1);
            if (end < 0)
                break; // an unclosed tag at the end
            const bool closing = next == u'/';
            const QString name = tagName(html, i + (closing ? 2 : 1));
            i = end + 1;
            // Script and style content is skipped up to and including the end tag, as a '<' in it
            // starts no tag. Without an end tag the rest is dropped.
            if (!closing && (name == u"script" || name == u"style")) {
                const qsizetype close = html.indexOf(QStringLiteral("</") + name, i, Qt::CaseInsensitive);
                const qsizetype closeEnd = close < 0 ? -1 : html.indexOf(u'>', close);
                i = closeEnd < 0 ? html.size() : closeEnd + 1;
                continue;
            }
            // Start and end tags both break the line, but never twice in a row: "<p>a</p><p>b</p>"
            // gives "\na\nb\n".
            if (breaksLine(name) && !out.endsWith(u'\n'))
                out += u'\n';
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

std::unique_ptr<Document> plainDocument(const QString &html, bool truncated)
{
    auto document = std::make_unique<Document>();
    Node *root = document->appendChild(std::make_unique<Element>(QStringLiteral("html")));
    root->appendChild(std::make_unique<Element>(QStringLiteral("head")));
    Node *body = root->appendChild(std::make_unique<Element>(QStringLiteral("body")));
    setTextContent(*body, visibleText(html));
    document->setParseNotes(truncated, true);
    return document;
}

NodeList plainFragment(const QString &html)
{
    NodeList nodes;
    const QString text = visibleText(html);
    // Without visible text the list stays empty instead of holding an empty text node.
    if (!text.isEmpty())
        nodes.push_back(std::make_unique<Text>(text));
    return nodes;
}

} // namespace html::detail
