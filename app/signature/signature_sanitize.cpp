#include "signature/signature_sanitize.h"

#include "core/link_scheme.h"
#include "html/dom.h"
#include "html/parser.h"
#include "html/serializer.h"
#include "render/css_writer.h"
#include "render/mail_css.h"

#include <QMutex>
#include <QRandomGenerator>
#include <QSet>
#include <algorithm>
#include <vector>

namespace sigclean {

constexpr int kMaxRounds = 4;

namespace {

// What a signature is made of: text, tables, lists, links, images. Anything else is unwrapped
// (its content kept) unless it is in kDroppedWhole.
const QSet<QString> &keptElements()
{
    static const QSet<QString> names = {
        QStringLiteral("a"),       QStringLiteral("abbr"),    QStringLiteral("address"),  QStringLiteral("b"),
        QStringLiteral("bdi"),     QStringLiteral("bdo"),     QStringLiteral("big"),      QStringLiteral("blockquote"),
        QStringLiteral("br"),      QStringLiteral("caption"), QStringLiteral("center"),   QStringLiteral("cite"),
        QStringLiteral("code"),    QStringLiteral("col"),     QStringLiteral("colgroup"), QStringLiteral("dd"),
        QStringLiteral("del"),     QStringLiteral("dfn"),     QStringLiteral("div"),      QStringLiteral("dl"),
        QStringLiteral("dt"),      QStringLiteral("em"),      QStringLiteral("font"),     QStringLiteral("h1"),
        QStringLiteral("h2"),      QStringLiteral("h3"),      QStringLiteral("h4"),       QStringLiteral("h5"),
        QStringLiteral("h6"),      QStringLiteral("hr"),      QStringLiteral("i"),        QStringLiteral("img"),
        QStringLiteral("ins"),     QStringLiteral("kbd"),     QStringLiteral("li"),       QStringLiteral("mark"),
        QStringLiteral("ol"),      QStringLiteral("p"),       QStringLiteral("pre"),      QStringLiteral("q"),
        QStringLiteral("s"),       QStringLiteral("samp"),    QStringLiteral("small"),    QStringLiteral("span"),
        QStringLiteral("strike"),  QStringLiteral("strong"),  QStringLiteral("style"),    QStringLiteral("sub"),
        QStringLiteral("sup"),     QStringLiteral("table"),   QStringLiteral("tbody"),    QStringLiteral("td"),
        QStringLiteral("tfoot"),   QStringLiteral("th"),      QStringLiteral("thead"),    QStringLiteral("tr"),
        QStringLiteral("tt"),      QStringLiteral("u"),       QStringLiteral("ul"),       QStringLiteral("var"),
        QStringLiteral("wbr"),     QStringLiteral("section"), QStringLiteral("article"),  QStringLiteral("header"),
        QStringLiteral("footer"),  QStringLiteral("figure"),  QStringLiteral("figcaption"),
    };
    return names;
}

// Elements that go with everything inside: what runs, loads, submits or frames something, and
// what a parser reads as raw text (its content would be markup to the next reader).
const QSet<QString> &droppedWhole()
{
    static const QSet<QString> names = {
        QStringLiteral("script"),   QStringLiteral("iframe"),   QStringLiteral("object"),   QStringLiteral("embed"),
        QStringLiteral("applet"),   QStringLiteral("param"),    QStringLiteral("form"),     QStringLiteral("noscript"),
        QStringLiteral("template"), QStringLiteral("frameset"), QStringLiteral("frame"),    QStringLiteral("noframes"),
        QStringLiteral("meta"),     QStringLiteral("link"),     QStringLiteral("base"),     QStringLiteral("input"),
        QStringLiteral("button"),   QStringLiteral("textarea"), QStringLiteral("select"),   QStringLiteral("option"),
        QStringLiteral("optgroup"), QStringLiteral("datalist"), QStringLiteral("output"),   QStringLiteral("keygen"),
        QStringLiteral("title"),    QStringLiteral("svg"),      QStringLiteral("math"),     QStringLiteral("video"),
        QStringLiteral("audio"),    QStringLiteral("source"),   QStringLiteral("track"),    QStringLiteral("canvas"),
        QStringLiteral("map"),      QStringLiteral("area"),     QStringLiteral("xmp"),      QStringLiteral("plaintext"),
        QStringLiteral("noembed"),  QStringLiteral("dialog"),   QStringLiteral("portal"),   QStringLiteral("slot"),
        QStringLiteral("marquee"),  QStringLiteral("head"),     QStringLiteral("html"),     QStringLiteral("body"),
        QStringLiteral("image"),    QStringLiteral("picture"),  QStringLiteral("fencedframe"),
    };
    return names;
}

// Presentational attributes; the address attributes are checked on their own.
const QSet<QString> &keptAttributes()
{
    static const QSet<QString> names = {
        QStringLiteral("align"),   QStringLiteral("alt"),         QStringLiteral("bgcolor"),     QStringLiteral("border"),
        QStringLiteral("cellpadding"), QStringLiteral("cellspacing"), QStringLiteral("class"),   QStringLiteral("color"),
        QStringLiteral("colspan"), QStringLiteral("dir"),         QStringLiteral("face"),        QStringLiteral("height"),
        QStringLiteral("hspace"),  QStringLiteral("lang"),        QStringLiteral("nowrap"),      QStringLiteral("role"),
        QStringLiteral("rowspan"), QStringLiteral("size"),        QStringLiteral("span"),        QStringLiteral("start"),
        QStringLiteral("style"),   QStringLiteral("summary"),     QStringLiteral("target"),      QStringLiteral("title"),
        QStringLiteral("type"),    QStringLiteral("valign"),      QStringLiteral("vspace"),      QStringLiteral("width"),
        QStringLiteral("frame"),   QStringLiteral("rules"),       QStringLiteral("scope"),       QStringLiteral("headers"),
        QStringLiteral("clear"),   QStringLiteral("noshade"),     QStringLiteral("abbr"),        QStringLiteral("axis"),
        QStringLiteral("char"),    QStringLiteral("charoff"),     QStringLiteral("reversed"),    QStringLiteral("value"),
    };
    return names;
}

// The value as a browser reads the address, and stricter: every white-space and control character
// taken out, wherever it stands ("java&#x09;script:" is "javascript:").
QString compactAddress(const QString &value)
{
    const auto takenOut = [](QChar c) {
        // Printable ASCII stays: the test of the character's category is for the rest (an image
        // is hundreds of thousands of base64 characters).
        if (c.unicode() > 0x20 && c.unicode() < 0x7F)
            return false;
        const QChar::Category category = c.category();
        return c.isSpace() || category == QChar::Other_Control || category == QChar::Other_Format;
    };
    const auto first = std::find_if(value.cbegin(), value.cend(), takenOut);
    if (first == value.cend())
        return value;
    QString out;
    out.reserve(value.size());
    out.append(QStringView(value.cbegin(), first));
    for (auto it = first; it != value.cend(); ++it)
        if (!takenOut(*it))
            out += *it;
    return out;
}

bool allowedLink(const QString &value)
{
    const QString compact = compactAddress(value);
    const QString scheme = linkScheme(compact);
    if (scheme.isEmpty())
        return true; // relative: "#top", "sayfa.html"
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto") ||
           scheme == QLatin1String("tel");
}

bool allowedImage(const QString &value)
{
    const QString compact = compactAddress(value);
    const QString scheme = linkScheme(compact);
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("data"))
        return false;
    for (QLatin1String type : {QLatin1String("data:image/png;base64,"), QLatin1String("data:image/jpeg;base64,"),
                               QLatin1String("data:image/jpg;base64,"), QLatin1String("data:image/gif;base64,"),
                               QLatin1String("data:image/webp;base64,"), QLatin1String("data:image/bmp;base64,")})
        if (compact.startsWith(type, Qt::CaseInsensitive))
            return true;
    return false;
}

// CSS text with its comments taken out, lower-cased and without white space: what a declaration
// is checked on.
QString cssShape(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'/' && i + 1 < text.size() && text.at(i + 1) == u'*') {
            const qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0)
                break;
            i = end + 1;
            continue;
        }
        const QChar c = text.at(i);
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            continue;
        out += c.toLower();
    }
    return out;
}

// A value (as cssShape gives it) holding a negative number: "-4px", "0-2px", "calc(0px-1em)".
bool negativeLength(const QString &value)
{
    for (qsizetype i = 0; i + 1 < value.size(); ++i) {
        if (value.at(i) != u'-')
            continue;
        const QChar next = value.at(i + 1);
        if (next.isDigit() || next == u'.' || next == u'(' || next == u'v' || next == u'-')
            return true; // a number, a calc(), a custom property (var(--x) may be negative)
    }
    return false;
}

bool allowedDeclaration(const mailcss::Declaration &d)
{
    const QString property = cssShape(d.property);
    const QString value = cssShape(d.value);
    if (property.isEmpty() || property.contains(u'\\') || value.contains(u'\\'))
        return false;
    // No comments inside a declaration: one left open would hide from this check what follows.
    for (const QString &raw : {d.property, d.value})
        if (raw.contains(QLatin1String("/*")) || raw.contains(QLatin1String("*/")))
            return false;
    for (QLatin1String word : {QLatin1String("behavior"), QLatin1String("-moz-binding"), QLatin1String("-o-link")})
        if (property.contains(word))
            return false;
    for (QLatin1String word : {QLatin1String("url("), QLatin1String("image-set("), QLatin1String("image("),
                               QLatin1String("expression("), QLatin1String("@import"), QLatin1String("javascript:"),
                               QLatin1String("vbscript:"), QLatin1String("element("), QLatin1String("src(")})
        if (value.contains(word))
            return false;
    if (property == QLatin1String("position") &&
        (value.startsWith(QLatin1String("fixed")) || value.startsWith(QLatin1String("absolute"))))
        return false;
    // Nothing that moves the signature over what stands around it in the mail: offsets of a
    // positioned element, a stacking order, margins that pull it out of its own box.
    for (QLatin1String moving : {QLatin1String("top"), QLatin1String("left"), QLatin1String("right"),
                                 QLatin1String("bottom"), QLatin1String("z-index")})
        if (property == moving)
            return false;
    if (property.startsWith(QLatin1String("inset")))
        return false;
    if (property.startsWith(QLatin1String("margin")) && negativeLength(value))
        return false;
    // Property names of letters, digits and "-" only; a value that could close its block or
    // its sheet is not a value.
    for (QChar c : property)
        if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-'))
            return false;
    for (QChar c : value)
        if (c == u'{' || c == u'}' || c == u';' || c == u'<' || c == u'>' || c == u'@')
            return false;
    return true;
}

QString writeDeclarations(const mailcss::Declarations &declarations)
{
    QString out;
    for (const mailcss::Declaration &d : declarations)
        if (allowedDeclaration(d))
            mailcss::appendDeclaration(out, d.property, d.value, d.important);
    return out;
}

// Selectors of simple shapes only: names, classes, ids, combinators, commas and "*".
bool plainSelector(const QString &selector)
{
    for (QChar c : selector)
        if (!(c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u'.' || c == u'#' || c == u' ' || c == u'>' ||
              c == u'+' || c == u'~' || c == u'*'))
            return false;
    return !selector.trimmed().isEmpty();
}

// A selector kept inside the signature: under the wrapper that the renderer (and the editor page)
// puts around it. "body" and "html" at its start stand for the wrapper; a selector already
// scoped stays as it is, so that cleaning the result again gives the same. A rule that reaches
// beyond the wrapper (its siblings, the page) is thus never written.
QString scopedSelector(const QString &selector)
{
    QString spaced;
    spaced.reserve(selector.size() + 8);
    for (QChar c : selector) {
        if (c == u'>' || c == u'+' || c == u'~')
            spaced += u' ' + QString(c) + u' ';
        else
            spaced += c;
    }
    QStringList parts = spaced.simplified().split(u' ', Qt::SkipEmptyParts);
    const QString scope = QLatin1String(kSignatureScopeSelector);
    const auto scopedAlready = [&scope](const QStringList &p) {
        if (p.isEmpty() || !p.first().startsWith(scope))
            return false;
        const QString rest = p.first().mid(scope.size());
        if (!rest.isEmpty() && !rest.startsWith(u'.') && !rest.startsWith(u'#'))
            return false; // another class that begins alike
        return p.size() < 2 || (p.at(1) != u"+" && p.at(1) != u"~");
    };
    if (scopedAlready(parts))
        return parts.join(u' ');
    // The page's own elements at the start are the wrapper.
    while (!parts.isEmpty()) {
        const QString head = parts.first().toLower();
        if (head == u"html" || head == u"body" || head == u">")
            parts.removeFirst();
        else
            break;
    }
    if (!parts.isEmpty() && (parts.first() == u"+" || parts.first() == u"~"))
        return QString(); // the wrapper's siblings: the mail around it
    parts.prepend(scope);
    return parts.join(u' ');
}

// A style sheet written again from the rules it gives: one block per rule, its declarations
// filtered as in a style attribute, its selectors scoped under the signature's wrapper; at-rules
// are gone (an applicable @media is flattened, its rules scoped as the others).
QString cleanSheet(const QString &sheet)
{
    QList<mailcss::Rule> rules;
    int order = 0;
    mailcss::parseSheet(sheet, rules, order);
    QString out;
    const mailcss::Declarations *last = nullptr;
    QStringList selectors;
    auto flush = [&out, &last, &selectors] {
        if (last && !selectors.isEmpty()) {
            const QString block = writeDeclarations(*last);
            if (!block.isEmpty())
                out += selectors.join(u',') + u'{' + block + u'}';
        }
        selectors.clear();
    };
    for (const mailcss::Rule &rule : rules) {
        if (rule.declarations.get() != last) {
            flush();
            last = rule.declarations.get();
        }
        const QString selector = rule.selector.simplified();
        if (plainSelector(selector))
            if (const QString scoped = scopedSelector(selector); !scoped.isEmpty() && !selectors.contains(scoped))
                selectors << scoped;
    }
    flush();
    return out;
}

void cleanAttributes(html::Element &element)
{
    const bool isImage = element.is(u"img");
    const QList<html::Attribute> attributes = element.attributes();
    for (const html::Attribute &a : attributes) {
        const QString name = a.name.toLower();
        if (name == QLatin1String("href") && element.is(u"a")) {
            if (!allowedLink(a.value))
                element.setAttribute(a.name, QStringLiteral("#"));
            continue;
        }
        if (name == QLatin1String("src") && isImage) {
            if (!allowedImage(a.value))
                element.removeAttribute(a.name);
            continue;
        }
        if (name == QLatin1String("style")) {
            const QString style = writeDeclarations(mailcss::parseDeclarations(a.value));
            if (style.isEmpty())
                element.removeAttribute(a.name);
            else
                element.setAttribute(a.name, style);
            continue;
        }
        if (name == QLatin1String("target")) {
            element.setAttribute(a.name, QStringLiteral("_blank"));
            continue;
        }
        if (!keptAttributes().contains(name))
            element.removeAttribute(a.name);
        else if (a.value.contains(u'\r'))
            element.setAttribute(a.name, QString(a.value).replace(u'\r', u'\n'));
    }
}

void cleanStyleElement(html::Element &style)
{
    const QString sheet = cleanSheet(html::textContent(style));
    while (!style.attributes().isEmpty())
        style.removeAttribute(style.attributes().first().name);
    html::setTextContent(style, sheet);
}

// An Office conditional comment ("<!--[if mso]>…<![endif]-->", "<!--[if !mso]><!-->",
// "<!--<![endif]-->", a revealed "<![if …]>"): its content is live markup for the readers it
// names, and this cleaning never saw it as such.
bool conditionalComment(const QString &data)
{
    const QString text = data.trimmed();
    return text.startsWith(QLatin1String("[if"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1String("<![endif]"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1String("[endif]"), Qt::CaseInsensitive) ||
           text.endsWith(QLatin1String("[endif]"), Qt::CaseInsensitive);
}

// The body's content cleaned in place: foreign and dropped elements go whole, unknown ones are
// unwrapped, the rest keep their allowed attributes. Collect first, change after: a query's
// elements lie inside each other.
void cleanTree(html::Element &root)
{
    std::vector<html::Element *> dropped;
    std::vector<html::Element *> unwrapped;
    std::vector<html::Element *> kept;
    std::vector<html::Node *> conditionals;
    for (html::Node *n = root.firstChild(); n;) {
        html::Element *e = n->asElement();
        if (!e) {
            // A CR from a character reference is written as it is and read back as LF.
            if (html::Text *t = n->asText(); t && t->data().contains(u'\r'))
                t->setData(QString(t->data()).replace(u'\r', u'\n'));
            else if (n->type() == html::NodeType::Comment) {
                auto *c = static_cast<html::Comment *>(n);
                if (conditionalComment(c->data()))
                    conditionals.push_back(n);
                else if (c->data().contains(u'\r'))
                    c->setData(QString(c->data()).replace(u'\r', u'\n'));
            }
            n = n->nextInOrder(&root);
            continue;
        }
        const QString name = e->localName().toLower();
        if (e->ns() != html::Namespace::Html || droppedWhole().contains(name)) {
            dropped.push_back(e);
            n = n->nextSkippingChildren(&root);
            continue;
        }
        if (keptElements().contains(name)) {
            kept.push_back(e);
            if (name == QLatin1String("style")) {
                n = n->nextSkippingChildren(&root);
                continue;
            }
        } else {
            unwrapped.push_back(e);
        }
        n = n->nextInOrder(&root);
    }
    html::removeAll(dropped);
    for (html::Node *n : conditionals) // never inside a dropped element: the walk skipped those
        n->remove();
    for (html::Element *e : kept) {
        if (e->is(u"style"))
            cleanStyleElement(*e);
        else
            cleanAttributes(*e);
    }
    // Inner ones first, so each is still where the walk found it.
    for (auto it = unwrapped.rbegin(); it != unwrapped.rend(); ++it)
        (*it)->replaceWith((*it)->takeChildren());
}

// The body's leading run of style sheets, comments and white space is read back as part of the
// head when the output is parsed again (after the head's sheets): the sheets are collected from
// there too, the comments and blanks would be lost. They go now, so a second run gives the same.
void dropLeadingHeadMatter(html::Element &body)
{
    std::vector<std::unique_ptr<html::Node>> gone;
    html::Node *n = body.firstChild();
    while (n) {
        html::Node *next = n->nextSibling();
        const html::Text *t = n->asText();
        if (n->type() == html::NodeType::Comment || (t && t->data().trimmed().isEmpty()))
            gone.push_back(n->remove());
        else if (!(n->asElement() && n->asElement()->is(u"style")))
            break;
        n = next;
    }
}

QString cleanOnce(const QString &text)
{
    const std::unique_ptr<html::Document> document = html::parse(text);
    html::Element *body = document->body();
    if (!body)
        return QString();
    QString sheets;
    if (html::Element *head = document->head()) {
        for (html::Element *style : head->querySelectorAll(u"style")) {
            if (style->ns() != html::Namespace::Html)
                continue;
            cleanStyleElement(*style);
            sheets += html::outerHtml(*style);
        }
    }
    cleanTree(*body);
    dropLeadingHeadMatter(*body);
    return (sheets + html::innerHtml(*body)).trimmed();
}

// The payloads of base64 image addresses, set aside while the text is cleaned: a signature's
// pictures are nearly all of its characters, and the cleaning never reads them (an image source
// is checked by its "data:image/…;base64," head alone). Each long payload is written as a short
// token of the same alphabet (base64 characters are literal in every context of HTML and CSS,
// so the parse is the same), and the tokens the cleaning kept get their payloads back. Only a
// payload that ends a quoted value is set aside: no word the cleaning looks for ("url(",
// "javascript:" …) can then run from its last characters into what follows it.
struct PayloadsAside {
    QString marker; // random lower-case letters the input does not hold
    std::vector<QStringView> payloads;
};

constexpr qsizetype kPayloadAsideFrom = 256; // characters: shorter ones stay
constexpr int kPayloadIndexDigits = 6;

bool isBase64Char(char16_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

QString withPayloadsAside(const QString &text, PayloadsAside &aside)
{
    static const QLatin1StringView kHead("data:image/");
    if (text.size() < kPayloadAsideFrom || !text.contains(kHead))
        return text;
    do {
        aside.marker.clear();
        for (int i = 0; i < 24; ++i)
            aside.marker += QChar(u'a' + char16_t(QRandomGenerator::global()->bounded(26)));
    } while (text.contains(aside.marker));
    QString out;
    qsizetype copied = 0;
    for (qsizetype at = text.indexOf(kHead); at >= 0; at = text.indexOf(kHead, at)) {
        at += kHead.size();
        const qsizetype comma = text.indexOf(QLatin1StringView(";base64,"), at);
        if (comma < 0)
            break;
        // Only the image types the cleaning keeps, written as it reads them.
        const QStringView type = QStringView(text).mid(at, comma - at);
        if (type != u"png" && type != u"jpeg" && type != u"jpg" && type != u"gif" && type != u"webp" && type != u"bmp")
            continue;
        const qsizetype start = comma + 8;
        qsizetype end = start;
        while (end < text.size() && isBase64Char(text.at(end).unicode()))
            ++end;
        while (end < text.size() && text.at(end) == u'=')
            ++end;
        at = end;
        const bool quoted = end < text.size() && (text.at(end) == u'"' || text.at(end) == u'\'');
        if (!quoted || end - start < kPayloadAsideFrom || aside.payloads.size() >= 999'999)
            continue;
        out += QStringView(text).mid(copied, start - copied);
        out += aside.marker + QStringLiteral("%1").arg(aside.payloads.size(), kPayloadIndexDigits, 10, QLatin1Char('0'));
        aside.payloads.push_back(QStringView(text).mid(start, end - start));
        copied = end;
    }
    if (aside.payloads.empty())
        return text;
    out += QStringView(text).mid(copied);
    return out;
}

QString withPayloadsBack(const QString &text, const PayloadsAside &aside)
{
    if (aside.payloads.empty())
        return text;
    QString out;
    qsizetype copied = 0;
    for (qsizetype at = text.indexOf(aside.marker); at >= 0; at = text.indexOf(aside.marker, at)) {
        const qsizetype digits = at + aside.marker.size();
        bool ok = digits + kPayloadIndexDigits <= text.size();
        const qsizetype index = ok ? QStringView(text).mid(digits, kPayloadIndexDigits).toLongLong(&ok) : -1;
        if (!ok || index < 0 || index >= qsizetype(aside.payloads.size())) {
            at = digits;
            continue;
        }
        out += QStringView(text).mid(copied, at - copied);
        out += aside.payloads[size_t(index)];
        at = copied = digits + kPayloadIndexDigits;
    }
    out += QStringView(text).mid(copied);
    return out;
}

} // namespace
} // namespace sigclean

QString sanitizeSignatureHtml(const QString &html)
{
    QString text = html;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n'); // as the parser reads a lone CR, so that a second run reads the same
    // U+FEFF is invisible, and the parser drops it at the start of the input and of some text
    // runs, one a parse: each run would give another text.
    text.remove(QChar(0xFEFF));
    text = text.trimmed();
    if (text.isEmpty())
        return QString();
    // The designer renders the HTML and the plain text of one document in turn: the last answer
    // is kept, so the second asks no parse.
    static QMutex lastMutex;
    static QString lastInput;
    static QString lastOutput;
    {
        const QMutexLocker lock(&lastMutex);
        if (!lastInput.isNull() && lastInput == text)
            return lastOutput;
    }
    // Serialising can give a tree that parses otherwise (a block written inside a paragraph
    // closes it when read again): the result is cleaned again until it stays the same, which
    // the second run nearly always confirms.
    sigclean::PayloadsAside aside;
    QString out = sigclean::cleanOnce(sigclean::withPayloadsAside(text, aside));
    for (int round = 0; round < sigclean::kMaxRounds; ++round) {
        QString again = sigclean::cleanOnce(out);
        if (again == out)
            break;
        out = std::move(again);
    }
    out = sigclean::withPayloadsBack(out, aside);
    const QMutexLocker lock(&lastMutex);
    lastInput = text;
    lastOutput = out;
    return out;
}
