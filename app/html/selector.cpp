/*
 * Parses a subset of CSS selectors and matches them against the tree. SelectorParser turns the
 * text into a list of complex selectors, each a chain of compounds joined by combinators, and the
 * Selector constructor gives every compound a column. Evaluation then walks the tree from the top
 * down and computes one row of bits per element from the rows of its parent and previous sibling,
 * so no match has to search back through ancestors. The query methods each make a fresh
 * Evaluation, and the Node and Element methods parse their selector text anew on each call.
 */
#include "html/selector.h"

#include <cstdint>

namespace html {

namespace {

bool isSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

bool isNameChar(QChar c)
{
    const char16_t u = c.unicode();
    // Everything from 0x80 up counts as a name character, surrogate halves included, so characters
    // outside the basic plane stay whole.
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == '_' || u >= 0x80;
}

bool isDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// Recursive descent over the text with one position: list calls complex, complex calls compound,
// and compound calls name and attribute. Each leaves pos_ just after what it read, and any error
// leaves through the exception thrown by fail.
class SelectorParser {
public:
    explicit SelectorParser(QStringView text) : s_(text) {}

    std::vector<Selector::Complex> list()
    {
        std::vector<Selector::Complex> result;
        while (true) {
            skipSpace();
            // Called even when nothing is left, so an empty text or a trailing comma as in "a,"
            // fails with "selector expected".
            result.push_back(complex());
            skipSpace();
            if (atEnd())
                return result;
            if (peek() != u',')
                fail("unexpected character");
            ++pos_;
        }
    }

private:
    [[noreturn]] void fail(const char *what) const
    {
        throw SelectorError(QStringLiteral("unsupported selector \"%1\": %2 at %3")
                                .arg(s_.toString(), QString::fromLatin1(what))
                                .arg(pos_)
                                .toStdString());
    }

    bool atEnd() const { return pos_ >= s_.size(); }
    // Null at the end, which equals none of the characters tested for, so callers need no separate
    // end check.
    QChar peek() const { return atEnd() ? QChar() : s_[pos_]; }

    bool skipSpace()
    {
        const qsizetype start = pos_;
        while (!atEnd() && isSpace(s_[pos_]))
            ++pos_;
        return pos_ > start;
    }

    Selector::Complex complex()
    {
        Selector::Complex c;
        c.compounds.push_back(compound(Selector::Combinator::None));
        while (true) {
            // The space is only a combinator if another compound follows: "a b" is a descendant
            // pair, while in "a , b" and "a > b" it means nothing.
            const bool spaced = skipSpace();
            if (atEnd() || peek() == u',')
                return c;
            Selector::Combinator combinator = Selector::Combinator::Descendant;
            const QChar ch = peek();
            if (ch == u'>' || ch == u'+' || ch == u'~') {
                combinator = ch == u'>' ? Selector::Combinator::Child
                           : ch == u'+' ? Selector::Combinator::Adjacent
                                        : Selector::Combinator::Sibling;
                ++pos_;
                skipSpace();
            } else if (!spaced) {
                fail("unexpected character");
            }
            c.compounds.push_back(compound(combinator));
        }
    }

    Selector::Compound compound(Selector::Combinator combinator)
    {
        Selector::Compound c;
        // The combinator is stored with the compound on its right and tells how that one relates
        // to the compound before it. The first compound of a chain has None.
        c.combinator = combinator;
        bool any = false;
        if (peek() == u'*') {
            ++pos_;
            any = true;
        } else if (startsName()) {
            // Only the type is lower-cased; ids and classes keep their case. A type can stand only
            // at the start, so "[x]div" fails in the loop below.
            c.type = name().toLower();
            any = true;
        }
        // Catches "svg|a" and "*|a" here, to give a clearer message than the loop would.
        if (peek() == u'|')
            fail("namespaces are not supported");
        while (!atEnd()) {
            const QChar ch = peek();
            if (ch == u'#') {
                ++pos_;
                c.ids.append(name());
            } else if (ch == u'.') {
                ++pos_;
                c.classes.append(name());
            } else if (ch == u'[') {
                ++pos_;
                c.attributes.push_back(attribute());
            } else if (isSpace(ch) || ch == u',' || ch == u'>' || ch == u'+' || ch == u'~') {
                break;
            } else if (ch == u':') {
                fail("pseudo-classes and pseudo-elements are not supported");
            } else if (ch == u'\\') {
                fail("escapes are not supported");
            } else {
                fail("unexpected character");
            }
            any = true;
        }
        // Reached with nothing read when a combinator lacks its right side, as in "a >" or "a > >
        // b".
        if (!any)
            fail("selector expected");
        return c;
    }

    bool startsName() const
    {
        if (atEnd())
            return false;
        const QChar c = s_[pos_];
        // A leading hyphen needs another hyphen or a non-digit name character after it: "-a" and
        // "--x" start a name, "-1" and a lone "-" do not.
        if (c == u'-') {
            const QChar next = pos_ + 1 < s_.size() ? s_[pos_ + 1] : QChar();
            return next == u'-' || (isNameChar(next) && !isDigit(next));
        }
        return isNameChar(c) && !isDigit(c);
    }

    QString name()
    {
        if (peek() == u'\\')
            fail("escapes are not supported");
        if (!startsName())
            fail("name expected");
        const qsizetype start = pos_;
        while (!atEnd() && isNameChar(s_[pos_]))
            ++pos_;
        // The loop stops at a backslash, so "a\:b" is refused instead of being read as the name
        // "a".
        if (peek() == u'\\')
            fail("escapes are not supported");
        return s_.mid(start, pos_ - start).toString();
    }

    // Reads from just after the '[' through the ']'. The value stays unset for [name], which tests
    // presence only.
    Selector::AttributeTest attribute()
    {
        Selector::AttributeTest a;
        skipSpace();
        a.name = name().toLower();
        skipSpace();
        if (peek() == u'|')
            fail("namespaces are not supported");
        if (peek() == u'=') {
            ++pos_;
            skipSpace();
            const QChar q = peek();
            if (q == u'"' || q == u'\'') {
                ++pos_;
                const qsizetype start = pos_;
                // Inside quotes spaces, ']' and the other kind of quote are plain characters; only
                // the opening quote ends the value.
                while (!atEnd() && s_[pos_] != q) {
                    if (s_[pos_] == u'\\' || s_[pos_] == u'\n')
                        fail("escapes are not supported");
                    ++pos_;
                }
                if (atEnd())
                    fail("unterminated string");
                a.value = s_.mid(start, pos_ - start).toString();
                ++pos_;
            } else {
                // An unquoted value must be a name, so [width=100] is refused while [width="100"]
                // is accepted.
                a.value = name();
            }
            skipSpace();
        } else if (peek() != u']') {
            fail("only [name] and [name=value] are supported");
        }
        if (peek() != u']')
            fail("only [name] and [name=value] are supported");
        ++pos_;
        return a;
    }

    // A view: the text must outlive the parser. The results hold their own copies of the strings.
    QStringView s_;
    qsizetype pos_ = 0;
};

// Compares whole words and minds case: "note" is found in "big note" but not in "footnote".
bool hasClass(const QString &classes, const QString &wanted)
{
    qsizetype i = 0;
    const qsizetype n = classes.size();
    while (i < n) {
        while (i < n && isSpace(classes[i]))
            ++i;
        const qsizetype start = i;
        while (i < n && !isSpace(classes[i]))
            ++i;
        if (i > start && QStringView(classes).mid(start, i - start) == wanted)
            return true;
    }
    return false;
}

// Every part of the compound must hold; one with no parts, from "*", matches any element.
bool compoundMatches(const Selector::Compound &c, const Element &e)
{
    if (!c.type.isEmpty() && !e.is(c.type))
        return false;
    if (!c.ids.isEmpty()) {
        const QString id = e.attribute(u"id");
        // Each id is compared with the element's single id, so "#a#b" matches nothing.
        for (const QString &wanted : c.ids) {
            if (id.isNull() || id != wanted)
                return false;
        }
    }
    if (!c.classes.isEmpty()) {
        const QString classes = e.attribute(u"class");
        for (const QString &wanted : c.classes) {
            if (!hasClass(classes, wanted))
                return false;
        }
    }
    for (const Selector::AttributeTest &a : c.attributes) {
        const QString value = e.attribute(a.name);
        // A null value counts as a missing attribute and fails even the plain [name] test.
        if (value.isNull() || (a.value && value != *a.value))
            return false;
    }
    return true;
}

} // namespace

// One row per element, one column per compound of the list: M = the selector up to this
// compound matches with this element as its subject; A = M here or at an ancestor; S = M here or
// at an earlier sibling. Rows are computed parent before child and sibling after sibling, so a
// row needs only its parent's and its previous sibling's, kept one per tree level.
class Selector::Evaluation {
public:
    // Keeps a reference, so the selector must outlive the evaluation. The rows describe the tree
    // as it was when they were computed.
    explicit Evaluation(const Selector &s) : s_(s) {}

    enum : std::uint8_t { M = 1, A = 2, S = 4 };

    // Makes level `level` hold the row of e; returns whether the whole selector matches e.
    bool compute(const Element &e, int level, bool parentIsElement)
    {
        ensure(level);
        // Null below a document node: no row is computed for such a parent, so the one at its
        // level must not be read.
        const std::uint8_t *parent = parentIsElement && level > 0 ? rows_[level - 1].data() : nullptr;
        const bool hasPrevious = valid_[level];
        // Built in a separate buffer because previous still points at the old row of this level.
        // The swap at the end keeps that old buffer for the next row.
        std::vector<std::uint8_t> &row = scratch_;
        row.assign(std::size_t(s_.width_), 0);
        const std::uint8_t *previous = hasPrevious ? rows_[level].data() : nullptr;
        bool matched = false;
        for (const Complex &c : s_.list_) {
            for (int i = 0; i < int(c.compounds.size()); ++i) {
                const int col = c.offset + i;
                const Compound &part = c.compounds[i];
                bool related = true;
                switch (part.combinator) {
                case Combinator::None:
                    break;
                case Combinator::Descendant:
                    // For "div p", a p inside a section inside a div matches: the section's row
                    // carries A in the div column. For "div > p" it does not, as the section has
                    // no M there. The column to the left always belongs to the same chain, since
                    // the first compound has no combinator.
                    related = parent && (parent[col - 1] & A);
                    break;
                case Combinator::Child:
                    related = parent && (parent[col - 1] & M);
                    break;
                case Combinator::Adjacent:
                    related = previous && (previous[col - 1] & M);
                    break;
                case Combinator::Sibling:
                    // For "h1 ~ p" over the children h1, p, p, both p match, as S is handed on
                    // from row to row. "h1 + p" takes only the first, whose previous row has M.
                    related = previous && (previous[col - 1] & S);
                    break;
                }
                const bool m = related && compoundMatches(part, e);
                std::uint8_t bits = m ? M : 0;
                // A comes down from the parent and S across from the previous sibling, so each row
                // sums up all the ancestors or earlier siblings.
                if (m || (parent && (parent[col] & A)))
                    bits |= A;
                if (m || (previous && (previous[col] & S)))
                    bits |= S;
                row[std::size_t(col)] = bits;
            }
            // The last column of a chain stands for the whole chain; one matching chain of the
            // list is enough.
            if (row[std::size_t(c.offset + int(c.compounds.size()) - 1)] & M)
                matched = true;
        }
        rows_[level].swap(row);
        valid_[level] = true;
        return matched;
    }

    void startLevel(int level)
    {
        ensure(level);
        // The old row belongs to children of another parent and must not serve as a previous
        // sibling. The buffer itself stays for reuse.
        valid_[level] = false;
    }

    // Fills the rows of the path from the top of the tree down to node (node's own row at the
    // last level, when it is an element); returns node's level and whether node matches.
    std::pair<int, bool> context(const Node &node)
    {
        std::vector<const Node *> path;
        for (const Node *n = &node; n; n = n->parent())
            path.push_back(n);
        bool matched = false;
        int level = 0;
        for (auto it = path.rbegin(); it != path.rend(); ++it, ++level) {
            const Node *n = *it;
            startLevel(level);
            const bool parentIsElement = n->parent() && n->parent()->isElement();
            // Earlier siblings cost time at every level of the path, so they are computed only if
            // some combinator reads their bits.
            if (s_.usesSiblings_ && n->parent()) {
                for (const Node *sibling = n->parent()->firstChild(); sibling != n; sibling = sibling->nextSibling()) {
                    if (const Element *e = sibling->asElement())
                        compute(*e, level, parentIsElement);
                }
            }
            matched = n->isElement() && compute(*n->asElement(), level, parentIsElement);
        }
        // The loop has counted one level past node.
        return {level - 1, matched};
    }

    // Visits the descendants of scope in document order; stops when visit returns false.
    template <typename Visit>
    void descendants(const Node &scope, Visit visit)
    {
        // Starts with the rows above scope, so ancestors outside it count: "body p" finds a p from
        // a div scope inside the body. Scope itself is not visited.
        const int scopeLevel = context(scope).first;
        const Node *n = scope.firstChild();
        int level = scopeLevel + 1;
        startLevel(level);
        while (n) {
            if (const Element *e = n->asElement()) {
                // compute must run for every element, matching or not, since its children and next
                // sibling read its row. visit must leave the tree as it is, because the walk goes
                // on from this node.
                if (compute(*e, level, n->parent()->isElement()) && !visit(const_cast<Element *>(e)))
                    return;
            }
            if (n->firstChild()) {
                n = n->firstChild();
                startLevel(++level);
                continue;
            }
            // Climbs until a node has a next sibling. The row of that level is still the one of
            // the element just left, so it serves as the previous sibling without a new
            // startLevel. Text nodes compute no row and thus do not come between siblings.
            while (!n->nextSibling()) {
                n = n->parent();
                --level;
                if (n == &scope)
                    return;
            }
            n = n->nextSibling();
        }
    }

private:
    void ensure(int level)
    {
        while (int(rows_.size()) <= level) {
            rows_.emplace_back();
            valid_.push_back(false);
        }
    }

    const Selector &s_;
    std::vector<std::vector<std::uint8_t>> rows_;
    std::vector<bool> valid_;
    std::vector<std::uint8_t> scratch_;
};

Selector::Selector(QStringView text) : text_(text.toString())
{
    list_ = SelectorParser(text).list();
    for (Complex &c : list_) {
        // Lays the chains side by side in one row: "a > b, c" gets the offsets 0 and 2 and a width
        // of 3.
        c.offset = width_;
        width_ += int(c.compounds.size());
        for (const Compound &part : c.compounds) {
            if (part.combinator == Combinator::Adjacent || part.combinator == Combinator::Sibling)
                usesSiblings_ = true;
        }
    }
}

bool Selector::matches(const Element &element) const
{
    Evaluation evaluation(*this);
    // Takes the whole path from the top of the tree, so combinators see the element's real
    // ancestors and siblings.
    return evaluation.context(element).second;
}

// Gives the matches in document order, each once even if several selectors of the list match it.
// The pointers are borrowed from the tree.
std::vector<Element *> Selector::selectAll(const Node &scope) const
{
    std::vector<Element *> found;
    Evaluation evaluation(*this);
    evaluation.descendants(scope, [&found](Element *e) {
        found.push_back(e);
        return true;
    });
    return found;
}

// Names one thing every match must have, the id before the class before the type: "div p.note"
// gives the class "note". It is a necessary condition only; the rest of the selector still has to
// be tested. Lists, sibling combinators and last compounds with only "*" or attributes give an
// empty result.
Selector::Subject Selector::subject() const
{
    if (list_.size() != 1 || usesSiblings_ || list_.front().compounds.empty())
        return {};
    const Compound &last = list_.front().compounds.back();
    if (!last.ids.isEmpty())
        return {Subject::Kind::id, last.ids.front()};
    if (!last.classes.isEmpty())
        return {Subject::Kind::className, last.classes.front()};
    if (!last.type.isEmpty())
        return {Subject::Kind::type, last.type.toLower()};
    return {};
}

Element *Selector::selectFirst(const Node &scope) const
{
    Element *first = nullptr;
    Evaluation evaluation(*this);
    evaluation.descendants(scope, [&first](Element *e) {
        first = e;
        // Ends the walk at the first match in document order; without one the result stays null.
        return false;
    });
    return first;
}

std::vector<Element *> Node::querySelectorAll(QStringView selector)
{
    // A selector text outside the supported subset throws SelectorError from the constructor.
    return Selector(selector).selectAll(*this);
}

Element *Node::querySelector(QStringView selector)
{
    return Selector(selector).selectFirst(*this);
}

bool Element::matches(QStringView selector) const
{
    return Selector(selector).matches(*this);
}

} // namespace html
