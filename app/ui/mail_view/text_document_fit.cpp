#include "ui/mail_view/text_document_fit.h"

#include "html/parser.h"
#include "html/serializer.h"
#include "ui/mail_html/mail_css.h"
#include "ui/mail_view/mail_image.h"

#include <QRegularExpression>
#include <cmath>
#include <optional>

namespace {

// The declarations of one style attribute, edited in place.
class Style {
public:
    explicit Style(const html::Element &e) : decls_(mailcss::parseDeclarations(e.attribute(u"style"))) {}

    // The last value of the property, trimmed and lower-cased; null when absent.
    QString v(QStringView property) const
    {
        for (auto it = decls_.crbegin(); it != decls_.crend(); ++it) {
            if (it->property == property)
                return it->value.trimmed().toLower();
        }
        return {};
    }
    void remove(QStringView property)
    {
        if (decls_.removeIf([property](const mailcss::Declaration &d) { return d.property == property; }) > 0)
            changed_ = true;
    }
    void set(const QString &property, const QString &value)
    {
        remove(property);
        decls_.append(mailcss::Declaration{property, value, false});
        changed_ = true;
    }
    template <typename Edit>
    void editValues(Edit edit)
    {
        for (mailcss::Declaration &d : decls_) {
            const QString value = edit(d.property, d.value);
            if (value != d.value) {
                d.value = value;
                changed_ = true;
            }
        }
    }
    void writeTo(html::Element &e) const
    {
        if (!changed_)
            return;
        QStringList parts;
        for (const mailcss::Declaration &d : decls_)
            parts << d.property + u':' + d.value;
        if (parts.isEmpty())
            e.removeAttribute(u"style");
        else
            e.setAttribute(QStringLiteral("style"), parts.join(u';'));
    }

private:
    mailcss::Declarations decls_;
    bool changed_ = false;
};

// "600", "600px" or "0".
std::optional<double> plainPx(const QString &value)
{
    static const QRegularExpression re(QStringLiteral("^(\\d+(?:\\.\\d+)?)\\s*(?:px)?$"));
    const QRegularExpressionMatch m = re.match(value.trimmed().toLower());
    return m.hasMatch() ? std::optional<double>(m.captured(1).toDouble()) : std::nullopt;
}

std::optional<double> percent(const QString &value)
{
    static const QRegularExpression re(QStringLiteral("^(\\d+(?:\\.\\d+)?)\\s*%$"));
    const QRegularExpressionMatch m = re.match(value.trimmed());
    return m.hasMatch() ? std::optional<double>(m.captured(1).toDouble()) : std::nullopt;
}

// A width from the style, else from the attribute: pixels, or a share of the room.
struct Width {
    std::optional<double> px;
    std::optional<double> percent;
    bool known() const { return px || percent; }
    std::optional<double> in(double room) const
    {
        if (px)
            return px;
        if (percent)
            return room * *percent / 100;
        return std::nullopt;
    }
};

Width widthOf(const html::Element &e, const Style &style, QStringView property)
{
    for (const QString &value : {style.v(property), e.attribute(property)}) {
        if (value.isNull())
            continue;
        if (const auto p = percent(value))
            return {std::nullopt, p};
        if (const auto p = plainPx(value))
            return {p, std::nullopt};
    }
    return {};
}

QString whole(double value)
{
    return QString::number(qint64(std::round(value)));
}

// Left plus right padding in pixels, as far as the style says it in pixels.
double horizontalPadding(const Style &style)
{
    double left = 0;
    double right = 0;
    if (const QString padding = style.v(u"padding"); !padding.isEmpty()) {
        const QStringList parts = padding.split(u' ', Qt::SkipEmptyParts);
        const auto at = [&parts](qsizetype i) { return mailcss::px(parts.value(i)).value_or(0); };
        if (parts.size() == 1) {
            left = right = at(0);
        } else if (parts.size() >= 2) {
            right = at(1);
            left = parts.size() == 4 ? at(3) : at(1);
        }
    }
    if (const auto l = mailcss::px(style.v(u"padding-left")))
        left = *l;
    if (const auto r = mailcss::px(style.v(u"padding-right")))
        right = *r;
    return std::max(0.0, left) + std::max(0.0, right);
}

bool isOneOf(const html::Element &e, std::initializer_list<QStringView> names)
{
    for (QStringView name : names) {
        if (e.localName() == name)
            return true;
    }
    return false;
}

bool invisible(const html::Element &e, const Style &style)
{
    if (isOneOf(e, {u"script", u"template", u"iframe", u"frame", u"frameset", u"object", u"embed", u"applet", u"meta",
                    u"link", u"base", u"title", u"style"}))
        return true;
    if (e.hasAttribute(u"hidden") || style.v(u"display") == u"none")
        return true;
    const QString visibility = style.v(u"visibility");
    if (visibility == u"hidden" || visibility == u"collapse")
        return true;
    bool numeric = false;
    const double opacity = style.v(u"opacity").toDouble(&numeric);
    return numeric && opacity <= 0;
}

// QTextDocument's image handler looks for a high-resolution variant of an image source as a
// file (name@2x.png) before it asks the document, so a source that could name a local or
// network path (a share on another machine, say) never reaches it: only the mail's own parts,
// data and web addresses stay.
void dropPathSources(html::Element &e)
{
    for (const QStringView attribute : {QStringView(u"src"), QStringView(u"background")}) {
        if (!e.hasAttribute(attribute))
            continue;
        const QString source = e.attribute(attribute).trimmed();
        bool allowed = false;
        for (const QStringView scheme : {QStringView(u"data:"), QStringView(u"cid:"), QStringView(u"http://"), QStringView(u"https://")})
            allowed = allowed || source.startsWith(scheme, Qt::CaseInsensitive);
        if (!allowed)
            e.removeAttribute(attribute);
    }
}

// QTextDocument reads "auto" margins as a length; a browser centres with them.
void dropAutoMargins(Style &style)
{
    style.remove(u"margin-left");
    style.remove(u"margin-right");
    if (const QString margin = style.v(u"margin"); margin.contains(u"auto"))
        style.set(QStringLiteral("margin"), QString(margin).replace(QStringLiteral("auto"), QStringLiteral("0")));
}

bool insideCell(const html::Element &e)
{
    for (const html::Element *p = e.parentElement(); p; p = p->parentElement()) {
        if (isOneOf(*p, {u"td", u"th"}))
            return true;
    }
    return false;
}

double fitTable(html::Element &table, Style &style, double room)
{
    // With collapsed borders QTextDocument paints no table or cell background at all.
    style.remove(u"border-collapse");
    const bool centred = style.v(u"margin-left") == u"auto" && style.v(u"margin-right") == u"auto";
    const bool right = !centred && style.v(u"margin-left") == u"auto";
    if (style.v(u"margin-left") == u"auto" || style.v(u"margin-right") == u"auto" || style.v(u"margin").contains(u"auto"))
        dropAutoMargins(style);
    if (centred)
        table.setAttribute(QStringLiteral("align"), QStringLiteral("center"));
    else if (right)
        table.setAttribute(QStringLiteral("align"), QStringLiteral("right"));

    const Width width = widthOf(table, style, u"width");
    const std::optional<double> maxWidth = mailcss::px(style.v(u"max-width"));
    std::optional<double> px = width.in(room);
    if (px && maxWidth)
        px = std::min(*px, *maxWidth);
    if (px && *px > room)
        px = room;
    // A share of the room is left to QTextDocument, which takes it of the cell it is in.
    if (width.percent && !maxWidth)
        table.setAttribute(QStringLiteral("width"), whole(*width.percent) + u'%');
    else if (px)
        table.setAttribute(QStringLiteral("width"), whole(*px));
    style.remove(u"width");
    style.remove(u"max-width");
    style.remove(u"min-width");
    // A table inside a cell always fills the cell in QTextDocument, whatever its width says;
    // margins leave it the width it asked for.
    if (px && *px < room - 1 && insideCell(table)) {
        const double spare = room - *px;
        const auto margin = [](double v) { return whole(v) + QLatin1String("px"); };
        style.set(QStringLiteral("margin-left"), margin(centred ? spare / 2 : right ? spare : 0));
        style.set(QStringLiteral("margin-right"), margin(centred ? spare / 2 : right ? 0 : spare));
    }

    const double inner = px.value_or(room) - 2 * plainPx(table.attribute(u"cellpadding")).value_or(0);
    return std::max(1.0, inner);
}

int cellsInRow(const html::Element &cell)
{
    const html::Element *row = cell.parentElement();
    if (!row)
        return 1;
    int cells = 0;
    for (const html::Element *c = row->firstElementChild(); c; c = c->nextElementSibling()) {
        if (isOneOf(*c, {u"td", u"th"}))
            cells += std::max(1, c->attribute(u"colspan").toInt());
    }
    return std::max(1, cells);
}

double fitCell(html::Element &cell, Style &style, double room)
{
    style.remove(u"border-collapse");
    const Width width = widthOf(cell, style, u"width");
    std::optional<double> px = width.px;
    if (px) {
        px = std::min(*px, room);
        cell.setAttribute(QStringLiteral("width"), whole(*px));
    } else if (width.percent) {
        cell.setAttribute(QStringLiteral("width"), whole(*width.percent) + u'%');
    }
    style.remove(u"width");
    const int span = std::max(1, cell.attribute(u"colspan").toInt());
    const double own = px ? *px : width.in(room).value_or(room * span / cellsInRow(cell));
    return std::max(1.0, own - horizontalPadding(style));
}

void fitImage(html::Element &img, Style &style, double room, const FitOptions &options)
{
    const Width width = widthOf(img, style, u"width");
    const Width heightGiven = widthOf(img, style, u"height");
    std::optional<QSize> natural;
    const QString source = img.attribute(u"src");
    if (const auto bytes = mailimage::dataUrlImageBytes(source))
        natural = mailimage::size(*bytes);
    else if (const auto it = options.imageSizes.constFind(source); it != options.imageSizes.constEnd())
        natural = *it;

    std::optional<double> w = width.in(room);
    std::optional<double> h = heightGiven.px;
    if (natural && natural->width() > 0 && natural->height() > 0) {
        const double aspect = double(natural->height()) / natural->width();
        if (!w && !h) {
            w = natural->width();
            h = natural->height();
        } else if (w && !h) {
            h = *w * aspect;
        } else if (h && !w) {
            w = *h / aspect;
        }
    }
    double limit = room;
    if (const auto maxWidth = mailcss::px(style.v(u"max-width")))
        limit = std::min(limit, *maxWidth);
    if (w && *w > limit && limit > 0) {
        if (h)
            h = *h * limit / *w;
        w = limit;
    }
    if (w)
        img.setAttribute(QStringLiteral("width"), whole(std::max(1.0, *w)));
    if (h)
        img.setAttribute(QStringLiteral("height"), whole(std::max(1.0, *h)));
    else
        img.removeAttribute(u"height");
    style.remove(u"width");
    style.remove(u"height");
    style.remove(u"max-width");
}

} // namespace

QString fitForTextDocument(const QString &html, const FitOptions &options)
{
    html::NodeList nodes = html::parseFragment(html);
    html::Element root(QStringLiteral("div"));
    root.appendChildren(std::move(nodes));

    QHash<const html::Element *, double> rooms;
    rooms.insert(&root, std::max(1, options.width));
    html::Node *n = root.firstChild();
    while (n) {
        html::Element *e = n->asElement();
        if (!e) {
            n = n->nextInOrder(&root);
            continue;
        }
        Style style(*e);
        if (invisible(*e, style)) {
            html::Node *next = n->nextSkippingChildren(&root);
            e->remove();
            n = next;
            continue;
        }
        dropPathSources(*e);
        const double room = rooms.value(e->parentElement(), options.width);
        double inner = room;
        if (e->localName() == u"table") {
            inner = fitTable(*e, style, room);
        } else if (isOneOf(*e, {u"td", u"th"})) {
            inner = fitCell(*e, style, room);
        } else if (e->localName() == u"img") {
            fitImage(*e, style, room, options);
        } else {
            if (style.v(u"margin-left") == u"auto" || style.v(u"margin-right") == u"auto"
                || style.v(u"margin").contains(u"auto"))
                dropAutoMargins(style);
            if (const auto w = mailcss::px(style.v(u"width")); w && *w > 0)
                inner = std::min(inner, *w);
            inner = std::max(1.0, inner - horizontalPadding(style));
        }
        style.editValues([](const QString &property, const QString &value) {
            if (property != u"font-size")
                return value;
            const auto size = mailcss::px(value);
            return size && *size != std::round(*size) ? whole(*size) + QLatin1String("px") : value;
        });
        style.writeTo(*e);
        if (e->firstChild())
            rooms.insert(e, inner);
        n = n->nextInOrder(&root);
    }
    return html::innerHtml(root);
}
