#include "render/layout_bounds.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace layoutbounds {

namespace {

bool isHtml(const html::Node *node, QStringView name)
{
    const html::Element *e = node->asElement();
    return e && e->ns() == html::Namespace::Html && e->localName() == name;
}

bool isCell(const html::Element &e)
{
    return e.ns() == html::Namespace::Html && (e.localName() == u"td" || e.localName() == u"th");
}

// A span attribute within [1, kMaxSpan]; the value written back when it was above.
int clampedSpan(html::Element &cell, QStringView name)
{
    if (!cell.hasAttribute(name))
        return 1;
    bool ok = false;
    const qint64 value = cell.attribute(name).trimmed().toLongLong(&ok);
    if (!ok || value < 1)
        return 1;
    if (value > kMaxSpan) {
        cell.setAttribute(name.toString(), QString::number(kMaxSpan));
        return kMaxSpan;
    }
    return int(value);
}

// The elements of a table's own structure (its rows and cells, not those of tables inside it),
// in document order.
std::vector<html::Element *> ownStructure(html::Element &table)
{
    std::vector<html::Element *> out;
    html::Node *n = table.firstChild();
    while (n) {
        if (isHtml(n, u"table")) {
            n = n->nextSkippingChildren(&table);
            continue;
        }
        if (html::Element *e = n->asElement(); e && e->ns() == html::Namespace::Html)
            out.push_back(e);
        n = n->nextInOrder(&table);
    }
    return out;
}

struct Grid {
    qint64 rows = 0;
    qint64 columns = 0;
    qint64 cells() const { return rows * columns; }
    bool fits() const { return columns <= kMaxTableColumns && cells() <= kMaxTableCells; }
};

Grid gridOf(const std::vector<html::Element *> &structure, bool withSpans)
{
    Grid grid;
    qint64 rowIndex = -1;
    qint64 rowWidth = 0;
    for (html::Element *e : structure) {
        if (e->localName() == u"tr") {
            ++rowIndex;
            rowWidth = 0;
            grid.rows = std::max(grid.rows, rowIndex + 1);
        } else if (isCell(*e)) {
            const qint64 row = std::max<qint64>(rowIndex, 0);
            rowWidth += withSpans ? clampedSpan(*e, u"colspan") : 1;
            grid.columns = std::max(grid.columns, rowWidth);
            grid.rows = std::max(grid.rows, row + (withSpans ? clampedSpan(*e, u"rowspan") : 1));
        }
    }
    return grid;
}

// The element as a plain block with the same content; it keeps its style and direction.
html::Element *asBlock(html::Element &e)
{
    auto block = std::make_unique<html::Element>(QStringLiteral("div"));
    for (const QStringView kept : {u"style", u"dir"}) {
        if (e.hasAttribute(kept))
            block->setAttribute(kept.toString(), e.attribute(kept));
    }
    block->appendChildren(e.takeChildren());
    html::Element *placed = block.get();
    e.replaceWith(std::move(block));
    return placed;
}

// The table and its own rows and cells become blocks; column descriptions go (after the walk:
// a column group holds columns of the list). Returns the block that took the table's place.
html::Element *flatten(html::Element &table, const std::vector<html::Element *> &structure)
{
    std::vector<html::Element *> columns;
    for (html::Element *e : structure) {
        const QString &name = e->localName();
        if (name == u"col" || name == u"colgroup")
            columns.push_back(e);
        else if (name == u"tr" || name == u"tbody" || name == u"thead" || name == u"tfoot" || name == u"caption"
                 || isCell(*e))
            asBlock(*e);
    }
    html::removeAll(columns);
    return asBlock(table);
}

// The table as it may be laid out: spans clamped, dropped when the grid is too large, the whole
// flattened when it is still too large. Returns the table or the block that replaced it.
html::Element *boundTable(html::Element &table, bool tooDeep)
{
    const std::vector<html::Element *> structure = ownStructure(table);
    if (tooDeep)
        return flatten(table, structure);
    if (gridOf(structure, true).fits())
        return &table;
    for (html::Element *e : structure) {
        if (isCell(*e)) {
            e->removeAttribute(u"colspan");
            e->removeAttribute(u"rowspan");
        }
    }
    if (gridOf(structure, false).fits())
        return &table;
    return flatten(table, structure);
}

// White space where a line may break (not the no-break spaces), or a break put in before.
bool breaksLine(QChar c)
{
    return c == kBreak
           || (c.isSpace() && c != QChar::Nbsp && c != QChar(0x2007) && c != QChar(0x202F));
}

} // namespace

void boundTables(html::Node &root)
{
    // Tables open around the current node; a table that is flattened no longer counts.
    int depth = 0;
    html::Node *n = root.firstChild();
    while (n) {
        if (isHtml(n, u"table")) {
            n = boundTable(*n->asElement(), depth >= kMaxTableDepth);
            if (isHtml(n, u"table"))
                ++depth;
        }
        if (html::Node *child = n->firstChild()) {
            n = child;
            continue;
        }
        // The subtree of n is done: leave it and every ancestor whose last child it was.
        while (n) {
            if (isHtml(n, u"table"))
                --depth;
            if (html::Node *next = n->nextSibling()) {
                n = next;
                break;
            }
            n = n->parent();
            if (n == &root)
                n = nullptr;
        }
    }
}

QString breakLongRuns(QStringView text, int &run)
{
    QString out;
    out.reserve(text.size() + text.size() / kMaxUnbrokenRun + 1);
    for (const QChar c : text) {
        if (breaksLine(c)) {
            run = 0;
        } else {
            if (run >= kMaxUnbrokenRun && !c.isLowSurrogate() && !c.isMark()) {
                out += kBreak;
                run = 0;
            }
            ++run;
        }
        out += c;
    }
    return out;
}

void breakLongRuns(html::Node &root)
{
    int run = 0;
    html::Node *n = root.firstChild();
    while (n) {
        if (isHtml(n, u"style") || isHtml(n, u"script")) {
            n = n->nextSkippingChildren(&root);
            continue;
        }
        if (html::Text *t = n->asText()) {
            QString broken = breakLongRuns(t->data(), run);
            if (broken.size() != t->data().size())
                t->setData(std::move(broken));
        }
        n = n->nextInOrder(&root);
    }
}

QString withoutBreaks(QString text)
{
    // A break at a block's end is where splitLongBlocks cut a block: the block end goes too.
    text.remove(QString(kBreak) + u'\n');
    text.remove(QString(kBreak) + QChar(QChar::ParagraphSeparator));
    text.remove(kBreak);
    return text;
}

} // namespace layoutbounds
