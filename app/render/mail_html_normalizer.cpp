#include "render/mail_html_normalizer.h"

#include "html/parser.h"
#include "html/selector.h"
#include "html/serializer.h"
#include "render/css_writer.h"
#include "render/inline_data.h"
#include "render/mail_css.h"

#include <QBuffer>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QRegularExpression>
#include <cmath>
#include <vector>

using namespace mailcss;

namespace {

// Where a declaration came from, for the cascade: presentational hints lose to every sheet
// rule, sheet rules rank by selector and then by source order, inline styles beat them all,
// and what the adaptation writes counts as inline.
constexpr int kPresentational = -1;
constexpr int kInline = 1 << 30;

struct Decl {
    QString value;
    bool important = false;
    int specificity = 0;
    int order = 0;
};

// The resolved declarations of one element, kept in the order in which each property first got
// a value; a property removed and set again goes to the end.
class Props {
public:
    const Decl *find(QStringView property) const
    {
        for (const auto &[name, decl] : items_) {
            if (name == property)
                return &decl;
        }
        return nullptr;
    }
    bool has(QStringView property) const { return find(property) != nullptr; }
    // The value trimmed and lower-cased; null when the property is not set.
    QString v(QStringView property) const
    {
        const Decl *d = find(property);
        return d ? d->value.trimmed().toLower() : QString();
    }
    void set(const QString &property, Decl decl)
    {
        for (auto &[name, stored] : items_) {
            if (name == property) {
                stored = std::move(decl);
                return;
            }
        }
        items_.append({property, std::move(decl)});
    }
    void setAdapted(const QString &property, QString value) { set(property, Decl{std::move(value), false, kInline, 1}); }
    void remove(QStringView property)
    {
        items_.removeIf([property](const auto &item) { return item.first == property; });
    }
    template <typename Pred>
    void removeIf(Pred pred)
    {
        items_.removeIf([&pred](const auto &item) { return pred(item.first); });
    }
    void clear() { items_.clear(); }
    bool isEmpty() const { return items_.isEmpty(); }

    // "name:value" pairs joined by ";", without importance markers; a declaration that would
    // not read back as itself is left out (mailcss::appendDeclaration).
    QString styleText() const
    {
        QString out;
        for (const auto &[name, decl] : items_)
            appendDeclaration(out, name, decl.value);
        return out;
    }

    // A later or more specific declaration of the same importance wins; an important one beats
    // any plain one.
    void merge(const QString &property, const Decl &incoming)
    {
        const Decl *stored = find(property);
        if (!stored) {
            set(property, incoming);
            return;
        }
        if (stored->important != incoming.important) {
            if (incoming.important)
                set(property, incoming);
            return;
        }
        if (incoming.specificity > stored->specificity
            || (incoming.specificity == stored->specificity && incoming.order >= stored->order))
            set(property, incoming);
    }

private:
    QList<std::pair<QString, Decl>> items_;
};

// Element to its declarations, in the order the elements were first given one.
class Cascade {
public:
    Props &entry(html::Element *element)
    {
        const auto it = index_.constFind(element);
        if (it != index_.constEnd())
            return entries_[*it].second;
        index_.insert(element, entries_.size());
        entries_.emplace_back(element, Props());
        return entries_.back().second;
    }
    void merge(html::Element *element, const Declaration &d, int specificity, int order)
    {
        entry(element).merge(d.property, Decl{d.value, d.important, specificity, order});
    }
    std::vector<std::pair<html::Element *, Props>> &entries() { return entries_; }

private:
    std::vector<std::pair<html::Element *, Props>> entries_;
    QHash<html::Element *, size_t> index_;
};

template <typename F>
void forEachElement(html::Node &root, F f)
{
    for (html::Node *n = root.firstChild() ? &root : nullptr; n; n = n->nextInOrder(&root)) {
        if (html::Element *e = n->asElement())
            f(*e);
    }
}

bool isOneOf(const html::Element &e, std::initializer_list<QStringView> names)
{
    for (QStringView name : names) {
        if (e.localName() == name)
            return true;
    }
    return false;
}

// Drops everything of the body after its limit-th element in document order. Only the body is
// shown; counting the head as well would drop the body itself after a head of many elements.
void dropElementsPastLimit(html::Element &body, int limit)
{
    int count = 0;
    html::Node *first = nullptr;
    for (html::Node *n = body.firstChild(); n; n = n->nextInOrder(&body)) {
        if (n->isElement() && ++count > limit) {
            first = n;
            break;
        }
    }
    if (!first)
        return;
    for (html::Node *n = first; n && n != &body; n = n->parent()) {
        while (html::Node *next = n->nextSibling())
            next->remove();
    }
    first->remove();
}

std::optional<QString> attrLength(const QString &value)
{
    static const QRegularExpression re(QStringLiteral("^(\\d+(?:\\.\\d+)?)\\s*(%|px)?$"));
    const QRegularExpressionMatch m = re.match(value.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1) + (m.captured(2) == u"%" ? QLatin1String("%") : QLatin1String("px"));
}

// A colour attribute's value goes into the style as it is: one that could end its declaration
// or open a string or block ("red;position:absolute") is no colour and is not taken.
bool isPlainValue(const QString &value)
{
    if (value.isEmpty())
        return false;
    for (QChar c : value) {
        if (c == u';' || c == u'{' || c == u'}' || c == u'"' || c == u'\'' || c == u'\\' || c == u'!')
            return false;
    }
    return true;
}

void presentational(Cascade &cascade, html::Element &e)
{
    const auto hint = [&](const QString &property, const QString &value) {
        cascade.merge(&e, Declaration{property, value, false}, kPresentational, 0);
    };
    if (const QString bg = e.attribute(u"bgcolor").trimmed(); isPlainValue(bg))
        hint(QStringLiteral("background-color"), bg);
    if (isOneOf(e, {u"table", u"td", u"th", u"div", u"col", u"tr", u"center", u"body"})) {
        if (const auto width = attrLength(e.attribute(u"width")))
            hint(QStringLiteral("width"), *width);
    }
    if (isOneOf(e, {u"td", u"th", u"tr"})) {
        if (const auto height = attrLength(e.attribute(u"height")))
            hint(QStringLiteral("height"), *height);
    }
    if (e.localName() == u"table") {
        const QString align = e.attribute(u"align").trimmed();
        if (align.compare(u"center", Qt::CaseInsensitive) == 0) {
            hint(QStringLiteral("margin-left"), QStringLiteral("auto"));
            hint(QStringLiteral("margin-right"), QStringLiteral("auto"));
        } else if (align.compare(u"right", Qt::CaseInsensitive) == 0) {
            hint(QStringLiteral("margin-left"), QStringLiteral("auto"));
        }
    }
    if (e.localName() == u"body") {
        if (const QString text = e.attribute(u"text").trimmed(); isPlainValue(text))
            hint(QStringLiteral("color"), text);
    }
}

// The colour of a background shorthand: a #hex, rgb()/rgba()/hsl() or named colour outside
// url(...) and gradients; empty when it names none.
QString shorthandColour(QStringView background)
{
    static const QRegularExpression colour(QStringLiteral(
        "(#[0-9a-f]{3,8}\\b|(?:rgba?|hsla?)\\([^)]*\\))"), QRegularExpression::CaseInsensitiveOption);
    QString value = background.toString();
    static const QRegularExpression functions(QStringLiteral("(?:url|[a-z-]*gradient)\\((?:[^()]|\\([^()]*\\))*\\)"),
                                              QRegularExpression::CaseInsensitiveOption);
    value.remove(functions);
    if (const QRegularExpressionMatch m = colour.match(value); m.hasMatch())
        return m.captured(1);
    for (const QString &word : value.split(u' ', Qt::SkipEmptyParts)) {
        const QString w = word.trimmed().toLower();
        if (w == u"transparent" || (QColor::isValidColorName(w) && w.front().isLetter()))
            return w;
    }
    return {};
}

bool parentCenters(const html::Element &e)
{
    const html::Element *parent = e.parentElement();
    if (!parent)
        return false;
    if (parent->attribute(u"align").trimmed().compare(u"center", Qt::CaseInsensitive) == 0
        || parent->localName() == u"center")
        return true;
    static const QRegularExpression centred(QStringLiteral("text-align\\s*:\\s*center"),
                                            QRegularExpression::CaseInsensitiveOption);
    return centred.match(parent->attribute(u"style")).hasMatch();
}

bool isHidden(const Props &p)
{
    return (isZero(p.v(u"max-height")) && (p.v(u"overflow") == u"hidden" || isZero(p.v(u"height"))))
           || p.v(u"opacity") == u"0" || p.v(u"visibility") == u"hidden"
           || (isZero(p.v(u"font-size")) && isZero(p.v(u"line-height")) && p.v(u"overflow") == u"hidden");
}

void adapt(const html::Element &e, Props &p)
{
    const bool isImage = e.localName() == u"img";
    if (!isImage && isHidden(p)) {
        p.clear();
        p.setAdapted(QStringLiteral("display"), QStringLiteral("none"));
        return;
    }

    for (QStringView property : {u"position", u"top", u"left", u"right", u"bottom", u"float", u"z-index", u"overflow",
                                 u"overflow-x", u"overflow-y", u"box-sizing", u"mso-line-height-rule", u"mso-hide",
                                 u"table-layout"})
        p.remove(property);
    p.removeIf([](const QString &name) {
        return name.startsWith(u"-webkit-") || name.startsWith(u"-ms-") || name.startsWith(u"mso-");
    });

    for (const QString &property : {QStringLiteral("width"), QStringLiteral("min-width"), QStringLiteral("max-width"),
                                   QStringLiteral("height"), QStringLiteral("min-height"), QStringLiteral("font-size"),
                                   QStringLiteral("line-height")}) {
        const Decl *d = p.find(property);
        if (!d)
            continue;
        if (const auto pixels = absoluteToPx(d->value)) {
            Decl converted = *d;
            converted.value = formatPx(*pixels);
            p.set(property, converted);
        }
    }

    // The colour of a background shorthand stands as background-color as well, for whatever
    // reads the colour alone.
    if (!p.has(u"background-color")) {
        if (const QString colour = shorthandColour(p.v(u"background")); !colour.isEmpty())
            p.setAdapted(QStringLiteral("background-color"), colour);
    }

    if (isImage) {
        if (!p.has(u"max-width"))
            p.setAdapted(QStringLiteral("max-width"), QStringLiteral("100%"));
        return;
    }

    if (e.localName() == u"table" && !p.has(u"text-align"))
        p.setAdapted(QStringLiteral("text-align"), QStringLiteral("left"));

    if (const auto width = px(p.v(u"width"));
        width && *width >= 300
        && isOneOf(e, {u"table", u"div", u"center", u"body", u"section", u"article", u"header", u"footer", u"main"})) {
        double limit = *width;
        if (const auto maxWidth = px(p.v(u"max-width")))
            limit = std::min(limit, *maxWidth);
        p.setAdapted(QStringLiteral("width"), QStringLiteral("100%"));
        p.setAdapted(QStringLiteral("max-width"), QString::number(qint64(std::round(limit))) + QLatin1String("px"));
    }

    const bool box = isOneOf(e, {u"div", u"table"});
    if (box && px(p.v(u"max-width")) && !p.has(u"width"))
        p.setAdapted(QStringLiteral("width"), QStringLiteral("100%"));

    if (box && p.has(u"max-width") && !p.has(u"margin-left") && !p.v(u"margin").contains(u"auto")
        && parentCenters(e)) {
        p.setAdapted(QStringLiteral("margin-left"), QStringLiteral("auto"));
        p.setAdapted(QStringLiteral("margin-right"), QStringLiteral("auto"));
    }

    if (const Decl *height = p.find(u"height")) {
        const Decl old = *height;
        const QString value = old.value.trimmed().toLower();
        p.remove(u"height");
        if (value != u"auto" && !value.endsWith(u'%') && !isZero(value) && !p.has(u"min-height"))
            p.set(QStringLiteral("min-height"), Decl{value, false, old.specificity, old.order});
    }
    p.remove(u"max-height");

    const auto fontSize = px(p.v(u"font-size"));
    const auto lineHeight = px(p.v(u"line-height"));
    if (fontSize && lineHeight && *fontSize > 0 && *lineHeight < 1.1 * *fontSize)
        p.setAdapted(QStringLiteral("line-height"), QStringLiteral("1.2"));
}

std::optional<double> sizeOf(const html::Element &img, const QString &name)
{
    static const QRegularExpression attr(QStringLiteral("^(\\d+(?:\\.\\d+)?)\\s*(px)?$"));
    if (const QRegularExpressionMatch m = attr.match(img.attribute(name).trimmed().toLower()); m.hasMatch())
        return m.captured(1).toDouble();
    const QRegularExpression declared(QStringLiteral("(?:^|;)\\s*") + name + QStringLiteral("\\s*:\\s*(\\d+(?:\\.\\d+)?)px"));
    if (const QRegularExpressionMatch m = declared.match(img.attribute(u"style")); m.hasMatch())
        return m.captured(1).toDouble();
    return std::nullopt;
}

// Whether the rewritten style of an element says it is not to be seen.
bool styledInvisible(const html::Element &e)
{
    static const QRegularExpression invisible(
        QStringLiteral("(?:^|;)\\s*(?:display\\s*:\\s*none|visibility\\s*:\\s*hidden|opacity\\s*:\\s*0(?:\\.0*)?\\s*(?:;|$))"),
        QRegularExpression::CaseInsensitiveOption);
    return invisible.match(e.attribute(u"style")).hasMatch();
}

// Tracking pixels, images of unknown size and images the mail hides go; the others keep their
// room as a grey box.
void replaceBlockedImage(html::Element &img)
{
    const std::optional<double> w = sizeOf(img, QStringLiteral("width"));
    const std::optional<double> h = sizeOf(img, QStringLiteral("height"));
    if ((!w && !h) || (w.value_or(0) <= 3 && h.value_or(0) <= 3) || styledInvisible(img)) {
        img.remove();
        return;
    }
    const double width = w.value_or(120);
    const double height = h.value_or(width * 0.3);
    auto box = std::make_unique<html::Element>(QStringLiteral("img"));
    box->setAttribute(QStringLiteral("src"), mailhtml::blockedImageSource());
    box->setAttribute(QStringLiteral("width"), QString::number(qint64(std::round(width))));
    box->setAttribute(QStringLiteral("height"), QString::number(qint64(std::round(height))));
    box->setAttribute(QStringLiteral("alt"), QString());
    box->setAttribute(QStringLiteral("style"), QStringLiteral("max-width:100%"));
    if (const QString alt = img.attribute(u"alt").trimmed(); !alt.isEmpty())
        box->setAttribute(QStringLiteral("title"), alt);
    img.replaceWith(std::move(box));
}

// The elements of a document by id, by class and by type name, each list in document order: a
// rule whose subject needs one of them is tested on those elements alone.
class SubjectIndex {
public:
    explicit SubjectIndex(html::Document &doc)
    {
        forEachElement(doc, [this](html::Element &e) {
            byType_[asciiLower(e.localName())].push_back(&e);
            if (const QString id = e.attribute(u"id"); !id.isNull())
                byId_[id].push_back(&e);
            const QString classes = e.attribute(u"class");
            if (classes.isEmpty())
                return;
            static const QRegularExpression space(QStringLiteral("[ \\t\\n\\f\\r]+"));
            QStringList seen;
            for (const QString &name : classes.split(space, Qt::SkipEmptyParts)) {
                if (seen.contains(name))
                    continue;
                seen.append(name);
                byClass_[name].push_back(&e);
            }
        });
    }

    // The elements that may match, or null when every element may.
    const std::vector<html::Element *> *candidates(const html::Selector::Subject &subject) const
    {
        using Kind = html::Selector::Subject::Kind;
        const QHash<QString, std::vector<html::Element *>> *map = subject.kind == Kind::id ? &byId_
                                                                : subject.kind == Kind::className ? &byClass_
                                                                : subject.kind == Kind::type ? &byType_
                                                                                               : nullptr;
        if (!map || (subject.kind == Kind::type && !isAscii(subject.name)))
            return nullptr;
        const auto it = map->constFind(subject.name);
        return it == map->constEnd() ? &none_ : &*it;
    }

private:
    static bool isAscii(const QString &s)
    {
        for (QChar c : s)
            if (c.unicode() > 0x7f)
                return false;
        return true;
    }
    static QString asciiLower(const QString &s)
    {
        QString out = s;
        for (QChar &c : out)
            if (c >= u'A' && c <= u'Z')
                c = QChar(c.unicode() + 32);
        return out;
    }

    QHash<QString, std::vector<html::Element *>> byId_, byClass_, byType_;
    const std::vector<html::Element *> none_;
};

// Whether the caller gave the work up.
bool stopped(const NormalizeStop &stop)
{
    return stop && stop();
}

// False when stopped before the last rule.
bool applyRules(html::Document &doc, Cascade &cascade, const QList<Rule> &rules, long long elementCount, const NormalizeStop &stop)
{
    const SubjectIndex index(doc);
    long long work = 0;
    for (const Rule &rule : rules) {
        if (stopped(stop))
            return false;
        work += elementCount;
        if (work > mailhtml::kMaxSelectorWork)
            return true;
        std::vector<html::Element *> matched;
        try {
            const html::Selector selector(rule.selector);
            // matches() walks the element's ancestors: worth it while the candidates are few.
            const std::vector<html::Element *> *candidates = index.candidates(selector.subject());
            if (candidates && qsizetype(candidates->size()) * 8 < elementCount) {
                for (html::Element *e : *candidates)
                    if (selector.matches(*e))
                        matched.push_back(e);
            } else {
                matched = selector.selectAll(doc);
            }
        } catch (const html::SelectorError &) {
            continue;
        }
        for (html::Element *e : matched) {
            for (const Declaration &d : *rule.declarations)
                cascade.merge(e, d, rule.specificity, rule.order);
        }
    }
    return true;
}

// Elements between two checks of the caller's stop in the passes over every element.
constexpr int kStopCheckEvery = 512;

} // namespace

QString normalizeMailHtml(const QString &html)
{
    return normalizeMailHtml(html, 0);
}

QString normalizeMailHtml(const QString &html, int viewWidth)
{
    return *normalizeMailHtml(html, viewWidth, NormalizeStop());
}

std::optional<QString> normalizeMailHtml(const QString &html, int viewWidth, const NormalizeStop &stop)
{
    // The bound is on the mail's text: its inlined pictures do not count and are not parsed.
    InlineDataAside aside;
    QString input = aside.setAside(html);
    if (input.size() > mailhtml::kMaxInputLength) {
        qsizetype cut = mailhtml::kMaxInputLength;
        if (input[cut - 1].isHighSurrogate())
            --cut;
        input.truncate(cut);
    }
    if (stopped(stop))
        return std::nullopt;
    const std::unique_ptr<html::Document> doc = html::parse(input);
    if (!doc->body())
        return html;
    if (stopped(stop))
        return std::nullopt;
    dropElementsPastLimit(*doc->body(), mailhtml::kMaxElements);
    // Nothing of the mail runs in the view: scripts and event handlers go.
    html::removeAll(doc->querySelectorAll(u"script"));
    html::removeEventAttributes(*doc);
    // Comments go too: a comment's text is written back as it is, and where the output is read
    // in another context than the mail's (an HTML element the parser left inside SVG, which a
    // second reading ends the SVG at) its "-->" no longer ends it and its text becomes markup.
    {
        std::vector<html::Node *> comments;
        for (html::Node *n = doc.get(); n; n = n->nextInOrder(doc.get()))
            if (n->type() == html::NodeType::Comment)
                comments.push_back(n);
        html::NodeList removed;
        for (html::Node *comment : comments)
            removed.push_back(comment->remove());
    }
    // Nothing of a mail is a form to fill in or send.
    html::removeAll(doc->querySelectorAll(u"input, button, select, textarea, datalist, output"));

    // The sheets are read and removed before anything points at elements: a style element may
    // hold elements (MathML and SVG ones do, nested style elements too), which die with it. Every
    // sheet is read before any goes, as removing an outer one frees the inner.
    QList<Rule> rules;
    int order = 0;
    const std::vector<html::Element *> sheets = doc->querySelectorAll(u"style");
    for (html::Element *style : sheets)
        parseSheet(html::textContent(*style), rules, order, viewWidth);
    html::removeAll(sheets);

    Cascade cascade;
    long long elementCount = 0;
    forEachElement(*doc, [&](html::Element &e) {
        ++elementCount;
        presentational(cascade, e);
    });

    if (!applyRules(*doc, cascade, rules, elementCount, stop))
        return std::nullopt;

    // Every style attribute is written again, also one the reader finds nothing in: a browser
    // may still read declarations there.
    forEachElement(*doc, [&](html::Element &e) {
        if (!e.hasAttribute(u"style"))
            return;
        cascade.entry(&e);
        for (const Declaration &d : parseDeclarations(e.attribute(u"style")))
            cascade.merge(&e, d, kInline, 0);
    });
    forEachElement(*doc, [&](html::Element &e) {
        if (e.localName() == u"table")
            cascade.entry(&e);
    });

    if (stopped(stop))
        return std::nullopt;
    int adapted = 0;
    for (auto &[element, props] : cascade.entries()) {
        if (++adapted % kStopCheckEvery == 0 && stopped(stop))
            return std::nullopt;
        adapt(*element, props);
        if (const QString style = props.styleText(); style.isEmpty())
            element->removeAttribute(u"style");
        else
            element->setAttribute(QStringLiteral("style"), style);
    }

    // (An img is a void element, so none of the results lies inside another.)
    for (html::Element *img : doc->querySelectorAll(u"img[data-blocked-src]"))
        replaceBlockedImage(*img);

    if (stopped(stop))
        return std::nullopt;
    html::Element *body = doc->body();
    aside.restore(*body);
    const QString bodyStyle = body->attribute(u"style");
    if (bodyStyle.isEmpty())
        return html::innerHtml(*body);
    // Built as an element so that the serialiser escapes the style text.
    html::Element wrapper(QStringLiteral("div"));
    wrapper.setAttribute(QStringLiteral("style"), bodyStyle);
    wrapper.appendChildren(body->takeChildren());
    return html::outerHtml(wrapper);
}

// A 1 x 1 PNG in the placeholder grey #EEF0F3, as a data URL.
const QString &mailhtml::blockedImageSource()
{
    static const QString source = [] {
        QImage pixel(1, 1, QImage::Format_RGB32);
        pixel.fill(QColor(0xEE, 0xF0, 0xF3));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        pixel.save(&buffer, "PNG");
        return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
    }();
    return source;
}
