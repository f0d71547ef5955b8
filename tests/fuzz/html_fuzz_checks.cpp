/*
 * Puts one input through the HTML parser, the selector engine, the serialiser and the mail text
 * functions, and throws CheckFailure at the first broken rule. checkInput parses the text and
 * takes the tree's Shape once; the name, query and edit checks then work from that Shape. Random
 * choices come from one generator seeded by the caller, so adding, dropping or reordering draws
 * changes what a given seed tests. checkEdits must stay the last user of the tree, because it
 * removes elements the Shape still points at. The count of foreign names outlives a single input
 * and is read through foreignNamedTrees.
 */
#include "html_fuzz_checks.h"

#include "html/parser.h"
#include "html/selector.h"
#include "html/serializer.h"
#include "mail/mail_text.h"

#include <QHash>
#include <atomic>
#include <map>
#include <tuple>
#include <QStringList>
#include <random>
#include <vector>

namespace htmlfuzz {

namespace {

[[noreturn]] void fail(const QString &what)
{
    throw CheckFailure(what.toStdString());
}

void expect(bool ok, const char *what)
{
    if (!ok)
        fail(QString::fromUtf8(what));
}

// A snapshot of a tree. The root counts as a node at depth 0. The element pointers belong to the
// document and hold good just until it is edited or destroyed.
struct Shape {
    int depth = 0;
    qsizetype nodes = 0;
    std::vector<html::Element *> elements; // document order
};

// Walks by child, sibling and parent links instead of recursion, so a very deep tree cannot
// exhaust the stack here. A document holding html, body and two paragraphs side by side gives 5
// nodes and depth 3.
Shape shapeOf(html::Node &root)
{
    Shape s;
    int depth = 0;
    html::Node *n = &root;
    while (n) {
        ++s.nodes;
        if (html::Element *e = n->asElement())
            s.elements.push_back(e);
        if (n->firstChild()) {
            n = n->firstChild();
            s.depth = std::max(s.depth, ++depth);
            continue;
        }
        // Climbs until a node has a next sibling, taking one off the depth per step. Stopping at
        // root ends the walk there and keeps it out of root's own siblings.
        while (n != &root && !n->nextSibling()) {
            n = n->parent();
            --depth;
        }
        n = n == &root ? nullptr : n->nextSibling();
    }
    return s;
}

// A selector kept as parts, so a plain backtracking matcher can serve as the reference.
enum class Comb { None, Descendant, Child, Adjacent, Sibling };
// One compound of a selector; comb ties it to the part on its left. The selector td > p.a becomes
// a part with type td and None, then one with type p, class a and Child.
struct Part {
    Comb comb = Comb::None;
    QString type; // empty: "*"
    QString cls;
    QString id;
    QString attr;
    QString value; // with attr: null means presence only
};
using Complex = std::vector<Part>;

// Gives the text for the real selector engine, from the same parts the reference matcher reads; a
// mistake here would show up as a false difference. Combinators come out both with and without
// spaces around them, so both spellings are parsed.
QString render(const std::vector<Complex> &list)
{
    QStringList out;
    for (const Complex &c : list) {
        QString s;
        for (const Part &p : c) {
            switch (p.comb) {
            case Comb::None:
                break;
            case Comb::Descendant:
                s += u' ';
                break;
            case Comb::Child:
                s += QStringLiteral(" > ");
                break;
            case Comb::Adjacent:
                s += QStringLiteral("+");
                break;
            case Comb::Sibling:
                s += QStringLiteral(" ~ ");
                break;
            }
            s += p.type.isEmpty() ? QStringLiteral("*") : p.type;
            if (!p.cls.isEmpty())
                s += u'.' + p.cls;
            if (!p.id.isEmpty())
                s += u'#' + p.id;
            // The value goes between quotes unescaped, which holds as long as randomSelector picks
            // plain values such as a.
            if (!p.attr.isEmpty())
                s += p.value.isNull() ? u'[' + p.attr + u']' : u'[' + p.attr + QStringLiteral("=\"") + p.value + QStringLiteral("\"]");
        }
        out << s;
    }
    return out.join(QStringLiteral(", "));
}

std::vector<Complex> randomSelector(std::mt19937_64 &rng)
{
    static const QStringList types = {QString(), QStringLiteral("p"), QStringLiteral("div"), QStringLiteral("b"), QStringLiteral("td"),
                                      QStringLiteral("tr"), QStringLiteral("a"), QStringLiteral("li"),
                                      QStringLiteral("span"), QStringLiteral("I"), QStringLiteral("table")};
    auto pick = [&rng](int n) { return int(rng() % unsigned(n)); };
    std::vector<Complex> list(std::size_t(1 + pick(2)));
    for (Complex &c : list) {
        const int parts = 1 + pick(3);
        for (int i = 0; i < parts; ++i) {
            Part p;
            // Relies on the order of Comb: None is 0, so 1 to 4 are the real combinators. The
            // first part has nothing on its left and keeps None.
            p.comb = i == 0 ? Comb::None : Comb(1 + pick(4));
            p.type = types[pick(int(types.size()))];
            if (pick(4) == 0)
                p.cls = pick(2) ? QStringLiteral("a") : QStringLiteral("b");
            if (pick(8) == 0)
                p.id = QStringLiteral("x");
            if (pick(6) == 0) {
                p.attr = pick(2) ? QStringLiteral("href") : QStringLiteral("CLASS");
                if (pick(2))
                    p.value = QStringLiteral("a");
            }
            c.push_back(p);
        }
    }
    return list;
}

bool partMatches(const Part &p, const html::Element &e)
{
    // Element names compare without regard to case; classes, ids and attribute values below
    // compare exactly.
    if (!p.type.isEmpty() && e.localName().compare(p.type, Qt::CaseInsensitive) != 0)
        return false;
    if (!p.cls.isEmpty()) {
        QString classes = e.attribute(u"class");
        // Turns the other HTML white space into spaces so that one split is enough. Double spaces
        // leave empty pieces, which cannot equal the non-empty class sought.
        for (QChar &c : classes) {
            if (c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f')
                c = u' ';
        }
        if (!classes.split(u' ').contains(p.cls))
            return false;
    }
    if (!p.id.isEmpty() && e.attribute(u"id") != p.id)
        return false;
    if (!p.attr.isEmpty()) {
        const QString v = e.attribute(p.attr);
        // A null string stands for a missing attribute. With no value in the part, presence is
        // enough; otherwise the whole value must be equal.
        if (v.isNull() || (!p.value.isNull() && v != p.value))
            return false;
    }
    return true;
}

// The reference: plain backtracking over ancestors and siblings, remembered per element and
// position so that large trees stay affordable.
class NaiveMatcher {
public:
    // Keeps a reference to the list, which must outlive the matcher. Results are remembered by
    // element address, so the tree must not change while the matcher is in use.
    explicit NaiveMatcher(const std::vector<Complex> &list) : list_(list) {}

    bool matches(const html::Element &e)
    {
        for (std::size_t c = 0; c < list_.size(); ++c) {
            // Starts at the rightmost part, the one that describes the element itself, and works
            // leftwards. One matching selector of the list is enough.
            if (match(c, int(list_[c].size()) - 1, e))
                return true;
        }
        return false;
    }

private:
    // Remembers the answer for a selector, part and element. Without this, chains of descendant or
    // sibling combinators would walk the same ancestors again for each element.
    bool match(std::size_t c, int i, const html::Element &e)
    {
        const auto key = std::make_tuple(c, i, &e);
        if (auto it = memo_.find(key); it != memo_.end())
            return it->second;
        const bool result = compute(c, i, e);
        memo_[key] = result;
        return result;
    }

    bool compute(std::size_t c, int i, const html::Element &e)
    {
        const Complex &sel = list_[c];
        if (!partMatches(sel[std::size_t(i)], e))
            return false;
        // The leftmost part has matched, so the whole selector has.
        if (i == 0)
            return true;
        switch (sel[std::size_t(i)].comb) {
        case Comb::Descendant:
            // Tries all ancestors, not just the nearest that fits. For div > b span on a span
            // inside b, i, b, div, the inner b fits but its parent is i; the search has to go on
            // to the outer b, whose parent is the div.
            for (const html::Element *a = e.parentElement(); a; a = a->parentElement()) {
                if (match(c, i - 1, *a))
                    return true;
            }
            return false;
        case Comb::Child:
            return e.parentElement() && match(c, i - 1, *e.parentElement());
        case Comb::Adjacent:
            return e.previousElementSibling() && match(c, i - 1, *e.previousElementSibling());
        case Comb::Sibling:
            for (const html::Element *s = e.previousElementSibling(); s; s = s->previousElementSibling()) {
                if (match(c, i - 1, *s))
                    return true;
            }
            return false;
        // Not reached for lists from randomSelector: None stands on part 0 alone, which has
        // returned above.
        case Comb::None:
            break;
        }
        return false;
    }

    const std::vector<Complex> &list_;
    std::map<std::tuple<std::size_t, int, const html::Element *>, bool> memo_;
};

void checkQueries(html::Document &doc, const Shape &shape, std::mt19937_64 &rng)
{
    // The position of each element in document order, used to test the order of the results.
    QHash<const html::Element *, qsizetype> order;
    for (qsizetype i = 0; i < qsizetype(shape.elements.size()); ++i)
        order.insert(shape.elements[std::size_t(i)], i);

    static const QStringList fixed = {
        QStringLiteral("*"), QStringLiteral("p"), QStringLiteral("div p"), QStringLiteral("td > p"),
        QStringLiteral("li + li"), QStringLiteral("b ~ i"), QStringLiteral(".a"), QStringLiteral("#x"),
        QStringLiteral("[href]"), QStringLiteral("[class=a]"), QStringLiteral("p, b, i"),
        QStringLiteral("table td"), QStringLiteral("svg *"), QStringLiteral("style, script, head, title")};
    // The reference matcher's time and memory grow with the number of elements, so it is left out
    // for trees of more than 4000.
    const bool small = shape.elements.size() <= 4000;
    std::vector<std::pair<QString, std::vector<Complex>>> selectors;
    for (const QString &s : fixed) {
        // Above 20000 elements a fixed selector runs about one time in four. The generator is
        // drawn from just in that case. The empty parts mark a selector with no reference to
        // compare with.
        if (shape.elements.size() <= 20000 || rng() % 4 == 0)
            selectors.push_back({s, {}});
    }
    if (small) {
        for (int i = 0; i < 4; ++i) {
            std::vector<Complex> sel = randomSelector(rng);
            selectors.push_back({render(sel), sel});
        }
    }

    for (const auto &[text, parts] : selectors) {
        const html::Selector selector(text);
        const std::vector<html::Element *> found = selector.selectAll(doc);
        qsizetype last = -1;
        for (html::Element *e : found) {
            const qsizetype at = order.value(e, -1);
            // Positions must rise strictly: 3, 7, 7 fails at the second 7. An element that is not
            // in the tree gives -1, which fails even as the first result.
            if (at <= last)
                fail(QStringLiteral("results out of document order or repeated for ") + text);
            last = at;
        }
        if (!parts.empty()) {
            // A fresh matcher per selector, because its remembered answers are keyed by places in
            // this list.
            NaiveMatcher naive(parts);
            std::vector<html::Element *> expected;
            for (html::Element *e : shape.elements) {
                if (naive.matches(*e))
                    expected.push_back(e);
            }
            if (expected != found)
                fail(QStringLiteral("selector differs from the reference matcher: ") + text);
            // Samples at most about fifty elements, the first included: 4000 elements give a step
            // of 81 and so 50 samples, while 30 give a step of 1 and test them all.
            for (std::size_t k = 0; k < shape.elements.size(); k += 1 + shape.elements.size() / 50) {
                const html::Element *e = shape.elements[k];
                if (selector.matches(*e) != naive.matches(*e))
                    fail(QStringLiteral("matches() differs from the reference matcher: ") + text);
            }
        }
        // A query from an element gives the document's results that lie below it.
        if (!shape.elements.empty()) {
            html::Element *scope = shape.elements[std::size_t(rng() % shape.elements.size())];
            std::vector<html::Element *> below;
            for (html::Element *e : found) {
                // The scope itself is not among its results. The expected list comes from the
                // whole document's results, so ancestors outside the scope may still help a
                // selector match: div p asked from inside a div finds its paragraphs.
                if (e != scope && scope->contains(e))
                    below.push_back(e);
            }
            if (selector.selectAll(*scope) != below)
                fail(QStringLiteral("scoped query differs for ") + text);
        }
    }
}

// True when part can be had from whole by leaving characters out: ac is in abc, ca is not. Taking
// the first fit is enough, and an empty part is always found.
bool isSubsequence(QStringView part, QStringView whole)
{
    qsizetype at = 0;
    for (QChar c : whole) {
        if (at < part.size() && part[at] == c)
            ++at;
    }
    return at == part.size();
}

void checkSpans(const QString &input, html::Document &doc)
{
    // The source counts up to the parser's input limit, so no span may reach beyond that point in
    // a longer input.
    const qsizetype limit = std::min(input.size(), html::kMaxInputLength);
    for (const html::Node *n = &doc; n; n = n->nextInOrder(nullptr)) {
        const html::Text *t = n->asText();
        if (!t)
            continue;
        const html::SourceSpan span = t->sourceSpan();
        // A text node without a valid span makes no claim about the source and is passed over.
        if (!span.isValid())
            continue;
        if (span.length < 0 || span.offset + span.length > limit)
            fail(QStringLiteral("text span outside the input"));
        const QStringView raw = QStringView(input).mid(span.offset, span.length);
        // Where the source holds no reference, markup, line break pair or character the parser
        // replaces (controls, non-characters, lone surrogates), the text is the source itself.
        bool plain = true;
        for (QChar c : raw) {
            const char16_t u = c.unicode();
            // Carriage returns, 0x7F and 0x80 to 0x9F fail the test along with the characters
            // named above. The mask catches U+FFFE and U+FFFF together, as both give 0xFFFE, while
            // U+FFFD gives 0xFFFC and passes.
            const bool ordinary = (u >= 0x20 && u < 0x7F && u != u'&' && u != u'<') || u == u'\t' || u == u'\n'
                                  || u == u'\f' || (u >= 0xA0 && !c.isSurrogate() && !(u >= 0xFDD0 && u <= 0xFDEF)
                                                     && (u & 0xFFFE) != 0xFFFE);
            // One such character drops the comparison for the whole span: for a&amp;b just the
            // bounds have been tested.
            if (!ordinary) {
                plain = false;
                break;
            }
        }
        // (The parser may drop characters inside a run, which the span still covers.)
        if (plain && !isSubsequence(t->data(), raw))
            fail(QStringLiteral("text span does not hold the node's text"));
    }
}

std::atomic<long long> foreignNamesSeen{0};

// The nesting guard keeps SVG and MathML elements from taking the name of an HTML table, select
// or document element, which the tree builder would mistake for the HTML one when it resets its
// mode, and can abort on. The guard is a model of the tree builder and misses some shapes; the
// HTML worker contains what the parser then does, so such a tree is counted, and fails the check
// only when TOLVI_FUZZ_STRICT_GUARD is set (work on the guard itself).
void checkForeignNames(const Shape &shape)
{
    static const QStringList reserved = {
        QStringLiteral("html"), QStringLiteral("head"), QStringLiteral("body"), QStringLiteral("frameset"),
        QStringLiteral("template"), QStringLiteral("table"), QStringLiteral("caption"), QStringLiteral("colgroup"),
        QStringLiteral("tbody"), QStringLiteral("thead"), QStringLiteral("tfoot"), QStringLiteral("tr"),
        QStringLiteral("td"), QStringLiteral("th"), QStringLiteral("select")};
    static const bool strict = qEnvironmentVariableIsSet("TOLVI_FUZZ_STRICT_GUARD");
    for (const html::Element *e : shape.elements) {
        // HTML elements may bear these names; what counts is an SVG or MathML element called td,
        // for example.
        if (e->ns() == html::Namespace::Html || !reserved.contains(e->localName()))
            continue;
        if (strict)
            fail(QStringLiteral("foreign element named like an HTML table or document element: ") + e->localName());
        ++foreignNamesSeen;
        // Stops at the first hit, so the counter counts trees, not elements. One input can add
        // two: its own tree and the reparsed one.
        return;
    }
}

void checkEdits(html::Document &doc, const Shape &shape, std::mt19937_64 &rng)
{
    // Element 0, the document element, is never picked below; the index runs from 1 to the last.
    // The test also keeps the modulo from dividing by zero.
    if (shape.elements.size() < 3)
        return;
    // Replace one element by fragment nodes, remove a random handful (nested ones included).
    html::Element *target = shape.elements[1 + rng() % (shape.elements.size() - 1)];
    std::vector<html::Element *> doomed;
    for (int i = 0; i < 5; ++i) {
        html::Element *e = shape.elements[1 + rng() % (shape.elements.size() - 1)];
        // Leaves out the target, its ancestors and its descendants, because the replacement takes
        // the target's subtree out of the tree before removeAll uses these pointers. The same
        // element may be picked twice, so removeAll has to cope with repeats as well as nesting.
        if (e != target && !e->contains(target) && !target->contains(e))
            doomed.push_back(e);
    }
    if (target->parent())
        target->replaceWith(html::parseFragment(QStringLiteral("<b class=a>x</b>y<td>z"), u"div"));
    html::removeAll(doomed);
    // The result is dropped; writing the tree out visits it after the edits, so that a broken link
    // can show.
    html::outerHtml(doc);
}

void checkTextFunctions(const QString &input, const QString &text)
{
    expect(!text.contains(QStringLiteral("\n\n\n")), "htmlToText left three line feeds");
    expect(text == text.trimmed(), "htmlToText left white space at an end");
    // Output that holds a CR LF pair is left out of this comparison.
    if (!text.contains(QStringLiteral("\r\n")))
        expect(normalizeText(text) == text, "normalizeText is not idempotent on htmlToText output");
    expect(text.size() <= 64 * input.size() + 64, "htmlToText output grew out of proportion");

    expect(text.isValidUtf16(), "htmlToText output is not valid UTF-16");

    // The second pass uses the raw input, which may hold lone surrogates, long lines and markup
    // that htmlToText would have removed.
    for (const QString &body : {text, input}) {
        // A cut never makes a lone surrogate out of a valid text.
        const bool valid = body.isValidUtf16();
        const QString snippet = makeSnippet(body);
        expect(snippet.size() <= 221, "snippet longer than 220 and the ellipsis");
        expect(snippet.size() < 221 || snippet.endsWith(u"…"), "cut snippet without ellipsis");
        expect(!snippet.contains(u'\n'), "snippet with a line feed");
        expect(!valid || snippet.isValidUtf16(), "snippet cut inside a surrogate pair");
        for (int max : {0, 80, 1500}) {
            const QString trimmed = trimForAi(body, max);
            expect(trimmed.size() <= max + 1, "trimForAi longer than max and the ellipsis");
            // Tells a cut from an ellipsis the body itself holds. With max 80, a result of 81 was
            // cut; one of 80 ending in an ellipsis counts as cut just when the body does not
            // contain it as it stands, as when the cut fell one character early. The added
            // ellipsis is then taken off before the search in the body.
            const bool cut = trimmed.size() > max || (trimmed.size() == max && trimmed.endsWith(u"…") && !body.contains(trimmed));
            const QString core = cut ? trimmed.chopped(1) : trimmed;
            expect(body.contains(core), "trimForAi gave text that is not in the body");
            expect(!valid || trimmed.isValidUtf16(), "trimForAi cut inside a surrogate pair");
        }
    }
}

} // namespace

// The total since the program started, not the count for the last input.
long long foreignNamedTrees()
{
    return foreignNamesSeen.load();
}

void checkInput(const QString &input, std::uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::unique_ptr<html::Document> doc = html::parse(input);
    expect(doc->documentElement() && doc->documentElement()->is(u"html"), "document without html element");
    Shape shape = shapeOf(*doc);
    // The 64 leaves room for levels above the parser's own limit.
    expect(shape.depth <= html::kMaxNestingDepth + 64, "tree deeper than the nesting limit");
    // The constant covers tiny inputs, since even an empty one yields a document with elements: 0
    // characters allow 64 nodes, 10 allow 384.
    expect(shape.nodes <= 32 * input.size() + 64, "tree size not linear in the input");
    checkForeignNames(shape);
    checkSpans(input, *doc);
    checkQueries(*doc, shape, rng);

    const QString once = html::outerHtml(*doc);
    // Formatting elements re-opened by the tree builder repeat their attributes: the parser
    // lets them copy a bounded amount of attribute text beyond the input itself.
    expect(once.size() <= 64 * input.size() + 4 * 1024 * 1024, "serialisation grew out of proportion");
    // The output is parsed again to hold it to the same depth limit and name check. The two trees
    // are not compared.
    std::unique_ptr<html::Document> again = html::parse(once);
    const Shape againShape = shapeOf(*again);
    expect(againShape.depth <= html::kMaxNestingDepth + 64, "reparsed tree deeper than the nesting limit");
    checkForeignNames(againShape);
    // Runs the fragment parser on the same markup with body as its context; the result is dropped.
    html::parseFragment(html::innerHtml(*doc->documentElement()), u"body");

    checkEdits(*doc, shape, rng);
    // Destroys the edited tree here, so a fault in freeing it falls within this input's check.
    doc.reset();

    checkTextFunctions(input, htmlToText(input));
}

} // namespace htmlfuzz
