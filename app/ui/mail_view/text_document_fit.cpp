#include "ui/mail_view/text_document_fit.h"

#include "html/parser.h"
#include "html/serializer.h"
#include "render/layout_bounds.h"
#include "render/mail_css.h"
#include "ui/mail_view/mail_image.h"

#include <QColor>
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

// Padding in pixels, as far as the style says it in pixels; a side the style leaves open has
// the fallback (a cell's share of its table's cellpadding).
struct Box {
    double top = 0;
    double right = 0;
    double bottom = 0;
    double left = 0;
};

Box paddingOf(const Style &style, double fallback = 0)
{
    std::optional<double> sides[4]; // top, right, bottom, left
    if (const QString padding = style.v(u"padding"); !padding.isEmpty()) {
        const QStringList parts = padding.split(u' ', Qt::SkipEmptyParts);
        const auto at = [&parts](qsizetype i) { return mailcss::px(parts.value(i)).value_or(0); };
        // One to four values, as CSS spreads them over the sides.
        const qsizetype n = std::min<qsizetype>(parts.size(), 4);
        static constexpr int kFrom[4][4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}};
        for (int side = 0; n > 0 && side < 4; ++side)
            sides[side] = at(kFrom[n - 1][side]);
    }
    const QStringView names[4] = {u"padding-top", u"padding-right", u"padding-bottom", u"padding-left"};
    for (int side = 0; side < 4; ++side) {
        if (const auto v = mailcss::px(style.v(names[side])))
            sides[side] = *v;
    }
    const auto get = [&](int side) { return std::max(0.0, sides[side].value_or(fallback)); };
    return {get(0), get(1), get(2), get(3)};
}

double horizontalPadding(const Style &style, double fallback = 0)
{
    const Box box = paddingOf(style, fallback);
    return box.left + box.right;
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

// How QTextDocument spaces a table's cells: cellspacing (2 pixels unless the table says, as in a
// browser), the border of the table and of each cell (the border attribute) and the cellpadding
// a cell without padding of its own gets. The fit pass gives content exactly the room these
// leave: content wider than its cell makes QTextDocument lay the whole table out again with
// words broken anywhere, and nested tables multiply that.
struct TableSpacing {
    double spacing = 2;
    double border = 0;
    double padding = 0;
};

TableSpacing spacingOf(const html::Element &table)
{
    TableSpacing out;
    out.spacing = plainPx(table.attribute(u"cellspacing")).value_or(2);
    out.border = plainPx(table.attribute(u"border")).value_or(0);
    out.padding = plainPx(table.attribute(u"cellpadding")).value_or(0);
    return out;
}

// The table a cell belongs to (through its row and row group).
const html::Element *tableOf(const html::Element &cell)
{
    for (const html::Element *p = cell.parentElement(); p; p = p->parentElement()) {
        if (p->localName() == u"table")
            return p;
        if (isOneOf(*p, {u"td", u"th"}))
            return nullptr;
    }
    return nullptr;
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

    // The row's room: the table less its border and the spacing at both ends; the cells take
    // their shares of it (fitCell).
    const TableSpacing spacing = spacingOf(table);
    const double inner = px.value_or(room) - 2 * spacing.border - 2 * spacing.spacing;
    return std::max(1.0, inner);
}

// Counted once per row (rowCells keeps the counts), so a long row costs no more than its cells.
int cellsInRow(const html::Element &cell, QHash<const html::Element *, int> &rowCells)
{
    const html::Element *row = cell.parentElement();
    if (!row)
        return 1;
    if (const auto known = rowCells.constFind(row); known != rowCells.constEnd())
        return *known;
    int cells = 0;
    for (const html::Element *c = row->firstElementChild(); c; c = c->nextElementSibling()) {
        if (isOneOf(*c, {u"td", u"th"}))
            cells += std::max(1, c->attribute(u"colspan").toInt());
    }
    return *rowCells.insert(row, std::max(1, cells));
}

double fitCell(html::Element &cell, Style &style, double room, QHash<const html::Element *, int> &rowCells)
{
    style.remove(u"border-collapse");
    const html::Element *table = tableOf(cell);
    const TableSpacing spacing = table ? spacingOf(*table) : TableSpacing{0, 0, 0};
    // Between cells QTextDocument puts the spacing once and two cell borders; each cell has its
    // own border on both sides.
    const int cells = cellsInRow(cell, rowCells);
    const int span = std::min(cells, std::max(1, cell.attribute(u"colspan").toInt()));
    const double shared = room - (cells - 1) * spacing.spacing - cells * 2 * spacing.border;
    const double share = std::max(1.0, shared) * span / cells + (span - 1) * (spacing.spacing + 2 * spacing.border);

    const Width width = widthOf(cell, style, u"width");
    std::optional<double> px = width.px;
    if (px) {
        px = std::min(*px, std::max(1.0, shared));
        cell.setAttribute(QStringLiteral("width"), whole(*px));
    } else if (width.percent) {
        cell.setAttribute(QStringLiteral("width"), whole(*width.percent) + u'%');
    }
    style.remove(u"width");
    const double own = px ? *px : width.in(std::max(1.0, shared)).value_or(share);
    return std::max(1.0, own - horizontalPadding(style, spacing.padding));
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

// The only element among the node's children, skipping comments and white space; null when there
// are several, none, or text.
html::Element *onlyElementChild(html::Node &parent)
{
    html::Element *only = nullptr;
    for (html::Node *n = parent.firstChild(); n; n = n->nextSibling()) {
        if (const html::Text *text = n->asText()) {
            if (!text->data().trimmed().isEmpty())
                return nullptr;
        } else if (html::Element *e = n->asElement()) {
            if (only)
                return nullptr;
            only = e;
        }
    }
    return only;
}

// Whether the element's style holds only the given properties.
bool styleWithin(const html::Element &e, std::initializer_list<QStringView> allowed)
{
    for (const mailcss::Declaration &d : mailcss::parseDeclarations(e.attribute(u"style"))) {
        bool ok = false;
        for (QStringView name : allowed)
            ok = ok || d.property == name;
        if (!ok)
            return false;
    }
    return true;
}

QColor backgroundOf(const html::Element &e)
{
    const Style style(e);
    QColor colour(style.v(u"background-color"));
    if (!colour.isValid())
        colour = QColor(e.attribute(u"bgcolor").trimmed());
    return colour;
}

// A page wrapper: a table of one cell that spans the whole body, holds only tables and shows
// nothing of its own but a background and the space around its tables. QTextDocument lays a
// table's cells out twice (once for their widths), and everything nested inside twice again, so
// the wrapper alone doubles the layout of the whole mail and keeps it from being laid out lazily;
// it goes, its tables take its place with margins for the space it left around them, and its
// background becomes the page's, which the view paints behind the whole body as the wrapper
// looked (without the stray band QTextDocument paints for the block of an outer background).
QColor unwrapPage(html::Element &root, double width)
{
    html::Element *outer = onlyElementChild(root);
    html::Element *wrapper = outer;
    if (outer && outer->localName() == u"div" && styleWithin(*outer, {u"background-color", u"margin", u"padding"}))
        wrapper = onlyElementChild(*outer);
    else
        outer = nullptr;
    if (!wrapper || wrapper->localName() != u"table" || wrapper->attribute(u"width").trimmed() != u"100%"
        || plainPx(wrapper->attribute(u"border")).value_or(0) != 0 || wrapper->hasAttribute(u"background")
        || !styleWithin(*wrapper, {u"background-color", u"text-align"}))
        return {};
    html::Element *body = onlyElementChild(*wrapper);
    html::Element *row = body && isOneOf(*body, {u"tbody", u"thead", u"tfoot"}) ? onlyElementChild(*body) : body;
    html::Element *cell = row && row->localName() == u"tr" ? onlyElementChild(*row) : nullptr;
    if (!cell || !isOneOf(*cell, {u"td", u"th"}) || cell->hasAttribute(u"background") || cell->hasAttribute(u"colspan")
        || cell->hasAttribute(u"rowspan")
        || !styleWithin(*cell, {u"padding", u"padding-top", u"padding-right", u"padding-bottom", u"padding-left",
                                u"background-color", u"text-align", u"vertical-align"}))
        return {};
    std::vector<html::Element *> tables;
    for (html::Node *n = cell->firstChild(); n; n = n->nextSibling()) {
        if (const html::Text *text = n->asText(); text && !text->data().trimmed().isEmpty())
            return {};
        if (html::Element *e = n->asElement()) {
            if (e->localName() != u"table")
                return {};
            tables.push_back(e);
        }
    }
    if (tables.empty())
        return {};

    const TableSpacing spacing = spacingOf(*wrapper);
    const Box padding = paddingOf(Style(*cell), spacing.padding);
    const double left = spacing.spacing + padding.left;
    const double right = spacing.spacing + padding.right;
    const double inner = std::max(1.0, width - left - right);
    const auto pxText = [](double v) { return whole(v) + QLatin1String("px"); };
    for (html::Element *table : tables) {
        Style style(*table);
        // Each table spans the page, with margins that leave its content where the wrapper put
        // it: QTextDocument counts a table's margins in its width, and centres a top-level table
        // off by half the document margin.
        const QString w = table->attribute(u"width");
        std::optional<double> content = plainPx(w);
        if (const auto share = percent(w))
            content = inner * *share / 100;
        const double spare = std::max(0.0, inner - std::min(inner, content.value_or(inner)));
        const QString align = table->attribute(u"align").trimmed().toLower();
        const double before = align == u"center" ? spare / 2 : align == u"right" ? spare : 0;
        table->setAttribute(QStringLiteral("width"), QStringLiteral("100%"));
        table->removeAttribute(u"align");
        style.set(QStringLiteral("margin-left"), pxText(left + before));
        style.set(QStringLiteral("margin-right"), pxText(right + spare - before));
        if (table == tables.front())
            style.set(QStringLiteral("margin-top"), pxText(spacing.spacing + padding.top + mailcss::px(style.v(u"margin-top")).value_or(0)));
        if (table == tables.back())
            style.set(QStringLiteral("margin-bottom"),
                      pxText(spacing.spacing + padding.bottom + mailcss::px(style.v(u"margin-bottom")).value_or(0)));
        style.writeTo(*table);
    }

    QColor page = backgroundOf(*cell);
    if (!page.isValid())
        page = backgroundOf(*wrapper);
    if (!page.isValid() && outer)
        page = backgroundOf(*outer);
    if (outer) {
        Style style(*outer);
        style.remove(u"background-color");
        style.writeTo(*outer);
    }
    wrapper->replaceWith(cell->takeChildren());
    return page;
}

// Rows of a top-level table in one piece (splitTall).
constexpr int kRowsPerPiece = 4;

// A top-level table of one column and no spacing whose rows are each a cell across the whole
// table is drawn the same when cut into tables of a few rows each, stacked. QTextDocument lays a
// table out in one go but stops between top-level items when it lays out lazily, so a newsletter
// built as one tall table (the common case) shows its first screen without the rest being laid
// out first.
void splitTall(html::Element &table)
{
    if (table.attribute(u"cellspacing").trimmed() != u"0" || plainPx(table.attribute(u"border")).value_or(0) != 0)
        return;
    html::Element *body = nullptr;
    std::vector<html::Element *> rows;
    for (html::Element *child = table.firstElementChild(); child; child = child->nextElementSibling()) {
        if (child->localName() != u"tbody" || body)
            return; // a caption, head, foot or a second body
        body = child;
    }
    if (!body)
        return;
    for (html::Element *row = body->firstElementChild(); row; row = row->nextElementSibling()) {
        html::Element *cell = row->localName() == u"tr" ? onlyElementChild(*row) : nullptr;
        if (!cell || !isOneOf(*cell, {u"td", u"th"}) || std::max(1, cell->attribute(u"colspan").toInt()) != 1
            || std::max(1, cell->attribute(u"rowspan").toInt()) != 1)
            return;
        rows.push_back(row);
    }
    if (int(rows.size()) <= kRowsPerPiece)
        return;

    // The table's own top and bottom margins go to the first and the last piece.
    const Style style(table);
    Style middle(table);
    middle.set(QStringLiteral("margin-top"), QStringLiteral("0px"));
    middle.set(QStringLiteral("margin-bottom"), QStringLiteral("0px"));
    html::NodeList pieces;
    for (std::size_t first = 0; first < rows.size(); first += kRowsPerPiece) {
        auto piece = std::make_unique<html::Element>(table.localName(), table.ns(), table.attributes());
        Style own = middle;
        if (first == 0 && !style.v(u"margin-top").isNull())
            own.set(QStringLiteral("margin-top"), style.v(u"margin-top"));
        if (first + kRowsPerPiece >= rows.size() && !style.v(u"margin-bottom").isNull())
            own.set(QStringLiteral("margin-bottom"), style.v(u"margin-bottom"));
        own.writeTo(*piece);
        auto pieceBody = std::make_unique<html::Element>(body->localName(), body->ns(), body->attributes());
        for (std::size_t r = first; r < std::min(rows.size(), first + kRowsPerPiece); ++r)
            pieceBody->appendChild(rows[r]->remove());
        piece->appendChild(std::move(pieceBody));
        pieces.push_back(std::move(piece));
    }
    table.replaceWith(std::move(pieces));
}

// Tables outside any table.
std::vector<html::Element *> topLevelTables(html::Element &root)
{
    std::vector<html::Element *> out;
    html::Node *n = root.firstChild();
    while (n) {
        html::Element *e = n->asElement();
        if (e && e->localName() == u"table") {
            out.push_back(e);
            n = n->nextSkippingChildren(&root);
        } else {
            n = n->nextInOrder(&root);
        }
    }
    return out;
}

} // namespace

FittedHtml fitForTextDocument(const QString &html, const FitOptions &options)
{
    html::NodeList nodes = html::parseFragment(html);
    html::Element root(QStringLiteral("div"));
    root.appendChildren(std::move(nodes));
    layoutbounds::boundTables(root);
    layoutbounds::breakLongRuns(root);
    QHash<const html::Element *, int> rowCells;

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
            inner = fitCell(*e, style, room, rowCells);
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
    FittedHtml out;
    out.page = unwrapPage(root, std::max(1, options.width));
    for (html::Element *table : topLevelTables(root))
        splitTall(*table);
    out.html = html::innerHtml(root);
    return out;
}
