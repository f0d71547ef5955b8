/*
 * Turns pasted HTML into inserts. The input is cut to its marked fragment and parsed; one pass
 * over the tree gathers facts about each element's content, and a second walks it with a stack of
 * frames. Each frame carries the inline attributes and the line context its children inherit,
 * while tags and styles decide how these change on the way down. The builder receives text, line
 * ends and gaps in document order and keeps the state of the current line, which the walk consults
 * when it trims white space or separates table cells.
 */
#include "ui/compose/html_paste.h"

#include "html/dom.h"
#include "html/parser.h"
#include "ui/compose/paste_style.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <vector>

using paste_style::StyleMap;

namespace {

constexpr QChar kNbsp(0x00a0);

// What a line started inside an element gets, copied with changes on the way down.
struct PasteContext {
    // Goes on the "\n" of a line opened in this context.
    DeltaAttributes block;
    // The number of entries is the nesting depth, from which an item's indent is derived.
    QStringList lists; // "ordered" or "bullet", outermost first
    bool pre = false;
};

// The inserts of one paste, line by line.
class PasteBuilder {
public:
    void text(const QString &text, const DeltaAttributes &attributes, const PasteContext &ctx)
    {
        if (text.isEmpty())
            return;
        if (!lineOpen_) {
            // A gap becomes a plain blank line only when more text follows, and never before the
            // first content. With a gap due after "a", the text "b" yields "a", "\n", "\n", "b".
            if (pendingGap_ && started_)
                ops_.append({QStringLiteral("\n"), {}});
            pendingGap_ = false;
            // The text that opens a line fixes its block attributes; later text on the same line
            // does not change them.
            lineBlock_ = ctx.block;
        }
        ops_.append({text, attributes});
        lineOpen_ = true;
        started_ = true;
    }

    void endLine(bool force, const PasteContext &ctx)
    {
        if (lineOpen_) {
            // Uses the attributes stored when the line was opened, not those of ctx, which may
            // belong to an element further out.
            ops_.append({QStringLiteral("\n"), lineBlock_});
            lineOpen_ = false;
            lineBlock_.clear();
        } else if (force) {
            // No line is open here, so a forced end writes a blank line, after any gap still due.
            // Without force nothing happens, and several nested blocks ending together make a
            // single line end.
            if (pendingGap_ && started_)
                ops_.append({QStringLiteral("\n"), {}});
            pendingGap_ = false;
            ops_.append({QStringLiteral("\n"), ctx.block});
            started_ = true;
        }
    }

    // A flag and not a count: a list and the quote around it may both ask for a gap, and one blank
    // line results.
    void gap() { pendingGap_ = true; }
    bool lineOpen() const { return lineOpen_; }

    Delta finish()
    {
        // Trailing plain line ends are dropped, so pasting a single plain paragraph gives just its
        // text and does not split the line it lands in. A "\n" with attributes stays, since it
        // holds the line's heading, list or alignment.
        while (!ops_.isEmpty() && ops_.last().insert == QLatin1String("\n") && ops_.last().attributes.isEmpty())
            ops_.removeLast();
        Delta out;
        for (const DeltaOp &op : ops_)
            delta::append(out, op.insert, op.attributes);
        return out;
    }

private:
    // Left unmerged until finish(): its trim looks for a "\n" alone in its insert, which joining
    // with equal neighbours would hide.
    Delta ops_;
    bool lineOpen_ = false;
    bool pendingGap_ = false;
    DeltaAttributes lineBlock_;
    bool started_ = false;
};

bool isSkippedTag(const QString &tag)
{
    static const QSet<QString> skipped{
        QStringLiteral("script"), QStringLiteral("style"),  QStringLiteral("head"),     QStringLiteral("title"),
        QStringLiteral("meta"),   QStringLiteral("link"),   QStringLiteral("template"), QStringLiteral("noscript"),
        QStringLiteral("iframe"), QStringLiteral("object"), QStringLiteral("embed"),    QStringLiteral("svg"),
        QStringLiteral("canvas"), QStringLiteral("video"),  QStringLiteral("audio"),    QStringLiteral("button"),
        QStringLiteral("input"),  QStringLiteral("select"), QStringLiteral("textarea"), QStringLiteral("img"),
        QStringLiteral("picture"), QStringLiteral("xml"),   QStringLiteral("frameset"), QStringLiteral("frame"),
    };
    // Expects the tag in lower case. A name with a colon, such as "v:shape", is dropped with all
    // its content; "o:p" is let through and treated as inline.
    return skipped.contains(tag) || (tag.contains(QLatin1Char(':')) && tag != QLatin1String("o:p"));
}

bool isBlockTag(const QString &tag)
{
    // Table cells are not listed: the cells of a row share one line, and enter() puts a tab
    // between them.
    static const QSet<QString> blocks{
        QStringLiteral("p"),       QStringLiteral("div"),        QStringLiteral("h1"),      QStringLiteral("h2"),
        QStringLiteral("h3"),      QStringLiteral("h4"),         QStringLiteral("h5"),      QStringLiteral("h6"),
        QStringLiteral("li"),      QStringLiteral("ul"),         QStringLiteral("ol"),      QStringLiteral("blockquote"),
        QStringLiteral("pre"),     QStringLiteral("table"),      QStringLiteral("tbody"),   QStringLiteral("thead"),
        QStringLiteral("tfoot"),   QStringLiteral("tr"),         QStringLiteral("section"), QStringLiteral("article"),
        QStringLiteral("header"),  QStringLiteral("footer"),     QStringLiteral("main"),    QStringLiteral("aside"),
        QStringLiteral("nav"),     QStringLiteral("address"),    QStringLiteral("center"),  QStringLiteral("dl"),
        QStringLiteral("dt"),      QStringLiteral("dd"),         QStringLiteral("figure"),  QStringLiteral("figcaption"),
        QStringLiteral("form"),    QStringLiteral("fieldset"),   QStringLiteral("details"), QStringLiteral("summary"),
        QStringLiteral("caption"),
    };
    return blocks.contains(tag);
}

bool isGapTag(const QString &tag)
{
    // "div", "li" and "tr" are block tags without a gap, so their lines follow each other with no
    // blank line between.
    static const QSet<QString> gaps{QStringLiteral("p"),  QStringLiteral("h1"),         QStringLiteral("h2"),  QStringLiteral("h3"),
                                    QStringLiteral("h4"), QStringLiteral("h5"),         QStringLiteral("h6"),  QStringLiteral("blockquote"),
                                    QStringLiteral("pre"), QStringLiteral("ul"),        QStringLiteral("ol"),  QStringLiteral("table")};
    return gaps.contains(tag);
}

bool hasAnyPrefix(const QString &link)
{
    for (const char *scheme : {"http:", "https:", "mailto:", "tel:"})
        if (link.startsWith(QLatin1String(scheme), Qt::CaseInsensitive))
            return true;
    return false;
}

// Whether a whole number is at least 600 (none when the value is no whole number).
std::optional<bool> heavyWeight(const QString &value)
{
    // "700" gives true and "400" false; words such as "bold" give none and are compared by the
    // caller.
    bool ok = false;
    const int n = value.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return n >= 600;
}

// out arrives as a copy of the parent's attributes and is changed in two steps, first by the tag
// and then by the style. The style therefore wins: a "b" element with font-weight normal ends up
// not bold.
DeltaAttributes inlineAttributes(const html::Element &element, const QString &tag, const StyleMap &style, DeltaAttributes out)
{
    if (tag == QLatin1String("b") || tag == QLatin1String("strong") || tag == QLatin1String("th"))
        out.insert(delta::bold(), true);
    else if (tag == QLatin1String("i") || tag == QLatin1String("em") || tag == QLatin1String("cite") || tag == QLatin1String("var"))
        out.insert(delta::italic(), true);
    else if (tag == QLatin1String("u") || tag == QLatin1String("ins"))
        out.insert(delta::underline(), true);
    else if (tag == QLatin1String("s") || tag == QLatin1String("strike") || tag == QLatin1String("del"))
        out.insert(delta::strike(), true);
    else if (tag == QLatin1String("a")) {
        const QString href = element.attribute(u"href").trimmed();
        if (hasAnyPrefix(href) && delta::isAllowedLink(href))
            out.insert(delta::link(), href);
        else
            out.remove(delta::link());
    }

    if (const auto weight = style.constFind(QStringLiteral("font-weight")); weight != style.constEnd()) {
        const std::optional<bool> heavy = heavyWeight(*weight);
        // An empty optional equals neither true nor false, so a value such as "inherit" passes
        // both branches and leaves the inherited weight alone.
        if (*weight == QLatin1String("bold") || *weight == QLatin1String("bolder") || heavy == true)
            out.insert(delta::bold(), true);
        else if (*weight == QLatin1String("normal") || *weight == QLatin1String("lighter") || heavy == false)
            out.remove(delta::bold());
    }
    if (const auto fontStyle = style.constFind(QStringLiteral("font-style")); fontStyle != style.constEnd()) {
        if (*fontStyle == QLatin1String("italic") || *fontStyle == QLatin1String("oblique"))
            out.insert(delta::italic(), true);
        else if (*fontStyle == QLatin1String("normal"))
            out.remove(delta::italic());
    }
    auto decoration = style.constFind(QStringLiteral("text-decoration"));
    if (decoration == style.constEnd())
        decoration = style.constFind(QStringLiteral("text-decoration-line"));
    if (decoration != style.constEnd()) {
        // Decorations are only added here: an inner "none" does not take away an underline from
        // further out.
        if (decoration->contains(QLatin1String("underline")))
            out.insert(delta::underline(), true);
        if (decoration->contains(QLatin1String("line-through")))
            out.insert(delta::strike(), true);
    }

    QString color = style.value(QStringLiteral("color"));
    // The colour attribute of a "font" element counts only when its style sets no colour.
    if (!style.contains(QStringLiteral("color")) && tag == QLatin1String("font"))
        color = element.attribute(u"color");
    if (const std::optional<quint32> rgb = paste_style::readColor(color)) {
        // A neutral colour clears the inherited one, so neutral text inside red text carries no
        // colour attribute instead of staying red.
        if (paste_style::isNeutralText(*rgb))
            out.remove(delta::color());
        else
            out.insert(delta::color(), paste_style::editorColor(*rgb));
    }
    // The specific property wins over the shorthand when both are present.
    const QString background = style.contains(QStringLiteral("background-color")) ? style.value(QStringLiteral("background-color"))
                                                                                   : style.value(QStringLiteral("background"));
    if (const std::optional<quint32> rgb = paste_style::readColor(background)) {
        if (paste_style::isNeutralBackground(*rgb))
            out.remove(delta::background());
        else
            out.insert(delta::background(), paste_style::editorColor(*rgb));
    }
    return out;
}

// What the spacer test needs of an element's content, gathered once for the whole tree.
struct ContentFacts {
    bool hasNbsp = false;
    // Starts true and is only ever narrowed, so an element without text counts as blank.
    bool blank = true; // nothing but white space and no-break spaces
    bool hasImage = false;
};

// The facts of every element below root, in one pass after its children (iterative).
QHash<const html::Node *, ContentFacts> gatherFacts(const html::Element &root)
{
    QHash<const html::Node *, ContentFacts> facts;
    struct Open {
        const html::Node *node;
        const html::Node *next;
    };
    // An explicit stack keeps deeply nested input from using up the call stack.
    std::vector<Open> stack{{&root, root.firstChild()}};
    while (!stack.empty()) {
        Open &top = stack.back();
        if (const html::Node *child = top.next) {
            top.next = child->nextSibling();
            if (child->isElement() && child->firstChild()) {
                // This push may move the stack's storage and leave the reference top dangling, so
                // the loop starts over at once.
                stack.push_back({child, child->firstChild()});
                continue;
            }
            ContentFacts f;
            if (child->isText()) {
                const QString &data = child->asText()->data();
                f.hasNbsp = data.contains(kNbsp);
                // QChar::isSpace() accepts the no-break space too, and empty text also counts as
                // blank.
                f.blank = std::all_of(data.begin(), data.end(), [](QChar c) { return c.isSpace(); });
            } else if (child->isElement()) {
                f.hasImage = child->asElement()->is(u"img");
            }
            if (child->isElement())
                facts.insert(child, f);
            // The reference is taken after the insert above, because an insert into a QHash can
            // move its entries.
            ContentFacts &parent = facts[top.node];
            parent.hasNbsp |= f.hasNbsp;
            // One piece that is not blank settles it for the parent and, as each element is folded
            // into the next one out, for all its ancestors.
            parent.blank &= f.blank;
            parent.hasImage |= f.hasImage;
            continue;
        }
        const html::Node *done = top.node;
        stack.pop_back();
        if (stack.empty())
            break;
        // A copy, not a reference: the access on the next line may insert the parent and move the
        // entries.
        const ContentFacts f = facts.value(done);
        ContentFacts &parent = facts[stack.back().node];
        parent.hasNbsp |= f.hasNbsp;
        parent.blank &= f.blank;
        parent.hasImage |= f.hasImage || (done->isElement() && done->asElement()->is(u"img"));
    }
    return facts;
}

// One element being walked: its children's context and inline attributes, the child to visit
// next, and what its end does.
struct Frame {
    const html::Node *next = nullptr;
    // What text directly inside the element is given; inner elements start from a copy.
    DeltaAttributes inherited;
    PasteContext ctx;
    bool block = false; // its end ends the line
    bool gap = false;   // and makes a blank line due
};

// The facts are keyed by node address, so run() needs the same tree the constructor saw, still
// alive. The builder's state is not reset, so one object serves one run.
class PasteWalk {
public:
    explicit PasteWalk(const html::Element &body) : facts_(gatherFacts(body)) {}

    Delta run(const html::Element &body)
    {
        std::vector<Frame> stack;
        stack.push_back({body.firstChild(), {}, {}, false, false});
        while (!stack.empty()) {
            const html::Node *node = stack.back().next;
            if (!node) {
                const Frame done = stack.back();
                stack.pop_back();
                // The line is ended before the gap is noted, so the blank line falls behind this
                // element's text.
                if (done.block)
                    builder_.endLine(false, done.ctx);
                if (done.gap)
                    builder_.gap();
                continue;
            }
            // Moved on before the child is handled, so that the walk resumes at the sibling once
            // the child's frame is gone.
            stack.back().next = node->nextSibling();
            // Copied because pushing a frame can move the ones already on the stack.
            const DeltaAttributes inherited = stack.back().inherited;
            const PasteContext ctx = stack.back().ctx;
            if (node->isText())
                text(node->asText()->data(), inherited, ctx);
            else if (node->isElement())
                if (std::optional<Frame> frame = enter(*node->asElement(), inherited, ctx))
                    stack.push_back(std::move(*frame));
        }
        return builder_.finish();
    }

private:
    void text(QString data, const DeltaAttributes &inherited, const PasteContext &ctx)
    {
        data.remove(QLatin1Char('\r'));
        if (ctx.pre) {
            const QStringList pieces = data.split(QLatin1Char('\n'));
            for (qsizetype i = 0; i < pieces.size(); ++i) {
                // Each line break forces a line end, which keeps blank lines. For "a", two breaks
                // and "b", the first closes the line of "a", the second writes a blank line, and
                // "b" opens the next.
                if (i > 0)
                    builder_.endLine(true, ctx);
                builder_.text(QString(pieces.at(i)).replace(kNbsp, QLatin1Char(' ')), inherited, ctx);
            }
            return;
        }
        static const QRegularExpression blanks(QStringLiteral("[ \\t\\n\\f]+"));
        // Runs of blanks collapse before no-break spaces turn into plain ones. The other way
        // round, two no-break spaces in a row would shrink to one space.
        data.replace(blanks, QStringLiteral(" "));
        data.replace(kNbsp, QLatin1Char(' '));
        // Leading white space is dropped at the start of a line. White space between two block
        // elements thus becomes empty, and the builder opens no line for it.
        if (!builder_.lineOpen()) {
            qsizetype start = 0;
            while (start < data.size() && data.at(start).isSpace())
                ++start;
            data = data.mid(start);
        }
        builder_.text(data, inherited, ctx);
    }

    // Returns the frame to walk for an element, or none when its content is not to be visited:
    // because it is skipped or hidden, or because everything it means has been given to the
    // builder already.
    std::optional<Frame> enter(const html::Element &element, const DeltaAttributes &inherited, const PasteContext &ctx)
    {
        const QString tag = element.localName().toLower();
        const StyleMap style = paste_style::styleMap(element.attribute(u"style"));
        if (isSkippedTag(tag) || style.value(QStringLiteral("display")).trimmed() == QLatin1String("none")
            || style.value(QStringLiteral("visibility")).trimmed() == QLatin1String("hidden") || element.hasAttribute(u"hidden"))
            return std::nullopt;
        if (tag == QLatin1String("br")) {
            // After text this ends the line; on a line not yet open it adds a blank one. Two in a
            // row between "a" and "b" therefore leave one blank line.
            builder_.endLine(true, ctx);
            return std::nullopt;
        }
        if (tag == QLatin1String("hr")) {
            // A rule is not drawn: it ends the line and leaves a gap.
            builder_.endLine(false, ctx);
            builder_.gap();
            return std::nullopt;
        }
        Frame frame;
        frame.next = element.firstChild();
        frame.inherited = inlineAttributes(element, tag, style, inherited);
        frame.ctx = ctx;
        if (!isBlockTag(tag)) {
            // Cells "a" and "b" give "a", a tab, "b". The first cell gets no tab, nor does one
            // whose row has no text yet, as no line is open then. The tab has no attributes, so a
            // cell's underline or background does not spread over it.
            if ((tag == QLatin1String("td") || tag == QLatin1String("th")) && builder_.lineOpen() && element.previousElementSibling())
                builder_.text(QStringLiteral("\t"), {}, ctx);
            return frame;
        }
        // A block starts on a new line: text standing directly before it in the parent is closed
        // first, with the attributes that line was opened with.
        builder_.endLine(false, ctx);
        if (tag == QLatin1String("p") || tag == QLatin1String("div")) {
            const ContentFacts f = facts_.value(&element);
            // A paragraph of no-break spaces is a spacer and becomes one blank line. Walked as
            // usual, its text would be trimmed away as leading white space and the line would
            // vanish. An image inside means the paragraph is not a spacer.
            if (f.hasNbsp && f.blank && !f.hasImage) {
                builder_.endLine(true, ctx);
                return std::nullopt;
            }
        }
        if (tag == QLatin1String("ul") || tag == QLatin1String("ol")) {
            frame.ctx.lists.append(tag == QLatin1String("ol") ? QStringLiteral("ordered") : QStringLiteral("bullet"));
        } else {
            // Refers to this frame's copy of the context, so changes reach the element's
            // descendants but not its siblings.
            DeltaAttributes &block = frame.ctx.block;
            const QString align = paste_style::alignOf(tag, element.attribute(u"align"), style);
            // With no alignment of its own, the element keeps the one inherited through the
            // context.
            if (!align.isEmpty())
                block.insert(delta::align(), align);
            // Matches "h1" to "h6" but not "hr"; levels 4 to 6 become 3.
            if (tag.size() == 2 && tag.at(0) == QLatin1Char('h') && tag.at(1) >= QLatin1Char('1') && tag.at(1) <= QLatin1Char('6'))
                block.insert(delta::header(), std::min(3, tag.at(1).digitValue()));
            else if (tag == QLatin1String("blockquote"))
                block.insert(delta::blockquote(), true);
            else if (tag == QLatin1String("pre"))
                frame.ctx.pre = true;
            else if (tag == QLatin1String("li") && !ctx.lists.isEmpty()) {
                // The direct parent decides the kind. An item wrapped in some other element falls
                // back to the innermost open list, and an item outside any list stays a plain
                // line.
                const html::Element *parent = element.parentElement();
                const QString kind = parent && parent->is(u"ol")   ? QStringLiteral("ordered")
                                     : parent && parent->is(u"ul") ? QStringLiteral("bullet")
                                                                   : ctx.lists.last();
                block.insert(delta::list(), kind);
                // An item in one list has no indent; in two lists it gets 2 - 1 = 1, and in ten
                // the 9 is clamped to 8. Blocks inside the item inherit these attributes, so each
                // of its paragraphs becomes a list line.
                if (ctx.lists.size() >= 2)
                    block.insert(delta::indent(), int(std::clamp<qsizetype>(ctx.lists.size() - 1, 1, delta::kMaxIndent)));
            }
        }
        frame.block = true;
        // Tests the parent's context, not the one just extended: an outermost list leaves a gap
        // after it, while nested lists and the paragraphs inside items do not.
        frame.gap = isGapTag(tag) && !element.attribute(u"class").contains(QLatin1String("Mso"))
            && !paste_style::zeroBottomMargin(style) && ctx.lists.isEmpty();
        return frame;
    }

    QHash<const html::Node *, ContentFacts> facts_;
    PasteBuilder builder_;
};

} // namespace

Delta htmlToPasteDelta(const QString &input)
{
    QString html = input;
    const QString startMarker = QStringLiteral("<!--StartFragment-->");
    const qsizetype start = html.indexOf(startMarker);
    // The input is cut only when both markers are found, the end one behind the start one. A start
    // marker at 100 is 20 characters long, so with the end marker at 150 the 30 characters from
    // 120 on are kept. Otherwise the whole input is parsed.
    if (start >= 0) {
        const qsizetype end = html.indexOf(QStringLiteral("<!--EndFragment-->"), start + startMarker.size());
        if (end >= 0)
            html = html.mid(start + startMarker.size(), end - start - startMarker.size());
    }
    // Owns the nodes that the walk points to, so it has to outlive the walk.
    const std::unique_ptr<html::Document> doc = html::parse(html);
    const html::Element *body = doc ? doc->body() : nullptr;
    if (!body)
        return {};
    PasteWalk walk(*body);
    return walk.run(*body);
}
