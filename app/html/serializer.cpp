#include "html/serializer.h"

namespace html {

namespace {

// By name alone, in any namespace: SVG and MathML have no elements of the names asked here, and
// one written inside foreign content comes back as the HTML element when a later parse leaves
// the foreign content before it (a breakout tag, or a change of context).
bool isNamed(const Element &e, std::initializer_list<QStringView> names)
{
    for (QStringView n : names) {
        if (e.localName() == n)
            return true;
    }
    return false;
}

bool isHtml(const Element &e, std::initializer_list<QStringView> names)
{
    return e.ns() == Namespace::Html && isNamed(e, names);
}

bool isVoid(const Element &e)
{
    return isHtml(e, {u"area", u"base", u"basefont", u"bgsound", u"br", u"col", u"embed", u"frame", u"hr", u"img",
                      u"input", u"keygen", u"link", u"meta", u"param", u"source", u"track", u"wbr"});
}

// Style and script text is written as it is: a parse gives it back as text.
bool isRawTextParent(const Node *parent)
{
    const Element *e = parent ? parent->asElement() : nullptr;
    return e && isHtml(*e, {u"style", u"script"});
}

// Elements whose content browsers never show; their text would be markup to a later reader that
// does not take it as raw text (Qt's rich text, or an HTML parser after a change of context).
bool dropsContent(const Element &e)
{
    return isNamed(e, {u"iframe", u"noembed", u"noframes"});
}

// xmp and plaintext show their text preformatted: written as pre with escaped text, so every
// later reader sees the same text and never the markup inside.
QStringView writtenName(const Element &e)
{
    if (isNamed(e, {u"xmp", u"plaintext"}))
        return u"pre";
    return e.localName();
}

// An attribute name that a parse reads back as that one name. The parser keeps quotes, "<" and
// a leading "=" in a name, and a name may hold what a later parse ends it at ("a='<='" read
// back as "a" with a value and another attribute after it): such a name is no attribute
// anyone reads, and it is not written.
bool isWritableAttributeName(QStringView name)
{
    if (name.isEmpty())
        return false;
    for (QChar c : name) {
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r' || c == u'/' || c == u'>' || c == u'='
            || c == u'"' || c == u'\'' || c == u'<' || c.unicode() == 0)
            return false;
    }
    return true;
}

// Comment text that a parse reads back as that one comment: one that starts with ">" or "->"
// or holds "-->" or "--!>" ends early, and what follows it would be markup ("<!--><style>"
// once a U+FEFF at its start was dropped). Such a text is not written; the comment stays, empty.
bool isWritableCommentText(const QString &data)
{
    return !data.startsWith(u'>') && !data.startsWith(u"->") && !data.contains(u"-->") && !data.contains(u"--!>")
           && !data.contains(u"<!--") && !data.endsWith(u"<!-");
}

// Raw text that would end its element early ("</style" inside a style text set by code) has its
// slash escaped, which CSS and scripts read as the same character.
void writeRaw(QString &out, const QString &text, QStringView element)
{
    const QString end = QStringLiteral("</") + element.toString();
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(end, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(end, from, Qt::CaseInsensitive)) {
        out += QStringView(text).mid(from, at - from);
        out += u"<\\/";
        from = at + 2;
    }
    out += QStringView(text).mid(from);
}

void escape(QString &out, const QString &text, bool attributeMode)
{
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += u"&amp;";
            break;
        case 0xA0:
            out += u"&nbsp;";
            break;
        case '<':
            out += u"&lt;";
            break;
        case '>':
            out += u"&gt;";
            break;
        case '"':
            if (attributeMode)
                out += u"&quot;";
            else
                out += c;
            break;
        default:
            out += c;
        }
    }
}

class Writer {
public:
    QString out;

    // Writes the node's start (or the whole node when it has no content to descend into) and
    // tells whether its children follow.
    bool open(const Node &node)
    {
        switch (node.type()) {
        case NodeType::Element: {
            const Element &e = *node.asElement();
            out += u'<';
            out += writtenName(e);
            for (const Attribute &a : e.attributes()) {
                if (!isWritableAttributeName(a.name))
                    continue;
                out += u' ';
                out += a.name;
                out += u"=\"";
                escape(out, a.value, true);
                out += u'"';
            }
            out += u'>';
            if (isVoid(e) || dropsContent(e))
                return false;
            const Text *first = e.firstChild() ? e.firstChild()->asText() : nullptr;
            if (first && isHtml(e, {u"pre", u"textarea", u"listing", u"xmp", u"plaintext"}) && first->data().startsWith(u'\n'))
                out += u'\n';
            return e.firstChild() != nullptr;
        }
        case NodeType::Text:
            if (isRawTextParent(node.parent()))
                writeRaw(out, node.asText()->data(), node.parent()->asElement()->localName());
            else
                escape(out, node.asText()->data(), false);
            return false;
        case NodeType::Comment: {
            const QString &data = static_cast<const Comment &>(node).data();
            out += u"<!--";
            if (isWritableCommentText(data))
                out += data;
            out += u"-->";
            return false;
        }
        case NodeType::Doctype:
            out += u"<!DOCTYPE ";
            out += static_cast<const Doctype &>(node).name();
            out += u'>';
            return false;
        case NodeType::Document:
            return node.firstChild() != nullptr;
        }
        return false;
    }

    void close(const Node &node)
    {
        const Element *e = node.asElement();
        if (!e || isVoid(*e))
            return;
        out += u"</";
        out += writtenName(*e);
        out += u'>';
    }

    // Writes the children of scope in document order, without recursion.
    void children(const Node &scope)
    {
        const Node *n = scope.firstChild();
        while (n) {
            if (open(*n)) {
                n = n->firstChild();
                continue;
            }
            close(*n);
            while (!n->nextSibling()) {
                n = n->parent();
                if (n == &scope)
                    return;
                close(*n);
            }
            n = n->nextSibling();
        }
    }
};

} // namespace

QString innerHtml(const Node &node)
{
    Writer w;
    w.children(node);
    return w.out;
}

QString outerHtml(const Node &node)
{
    Writer w;
    if (node.type() == NodeType::Document) {
        w.children(node);
        return w.out;
    }
    if (w.open(node))
        w.children(node);
    w.close(node);
    return w.out;
}

} // namespace html
