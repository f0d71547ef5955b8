#include "html/nesting_guard.h"

#include <gumbo.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

// The model below follows the HTML tree construction rules only as far as depth is concerned.
// Wherever it cannot be sure what the tree builder does, it keeps an element open (more depth)
// and treats content as markup rather than raw text (more tags seen); never the reverse.
namespace html::detail {

namespace {

enum Flag : std::uint32_t {
    Void = 1u << 0,          // never on the stack of open elements
    NotPushed = 1u << 1,     // html, head, body, frameset: the model leaves them out
    Formatting = 1u << 2,    // enters the list of active formatting elements
    Marker = 1u << 3,        // puts a marker into that list
    Special = 1u << 4,       // the "special" category: stops the walk of a generic end tag
    Boundary = 1u << 5,      // ends some element scope: stops the walk of a scoped end tag
    ClosesP = 1u << 6,       // its start tag closes an open p in button scope
    NoReconstruct = 1u << 7, // its start tag does not reopen formatting elements
    Breakout = 1u << 8,      // its start tag leaves foreign (SVG/MathML) content
    RawText = 1u << 9,       // its content is text up to the matching end tag
    Heading = 1u << 10,
    ScopedEnd = 1u << 11,    // end tag: when open in scope, close everything up to it
    TableEnd = 1u << 12,     // end tag of a table part: closes up to it within the table
    TablePart = 1u << 13,    // tbody, thead, tfoot
    Cell = 1u << 14,         // td, th
};

const std::unordered_map<std::string_view, std::uint32_t> &tagFlags()
{
    static const std::unordered_map<std::string_view, std::uint32_t> table = [] {
        std::unordered_map<std::string_view, std::uint32_t> t;
        auto add = [&t](std::initializer_list<std::string_view> names, std::uint32_t flags) {
            for (std::string_view n : names)
                t[n] |= flags;
        };
        add({"address", "applet", "area", "article", "aside", "base", "basefont", "bgsound", "blockquote", "body", "br",
             "button", "caption", "center", "col", "colgroup", "dd", "details", "dir", "div", "dl", "dt", "embed",
             "fieldset", "figcaption", "figure", "footer", "form", "frame", "frameset", "h1", "h2", "h3", "h4", "h5",
             "h6", "head", "header", "hgroup", "hr", "html", "iframe", "img", "input", "isindex", "keygen", "li",
             "link", "listing", "main", "marquee", "menu", "meta", "nav", "noembed", "noframes", "noscript", "object",
             "ol", "p", "param", "plaintext", "pre", "script", "section", "select", "source", "style", "summary",
             "table", "tbody", "td", "template", "textarea", "tfoot", "th", "thead", "title", "tr", "track", "ul",
             "wbr", "xmp", "mi", "mo", "mn", "ms", "mtext", "annotation-xml", "foreignobject", "desc"},
            Special);
        add({"applet", "caption", "html", "table", "td", "th", "marquee", "object", "template", "mi", "mo", "mn", "ms",
             "mtext", "annotation-xml", "foreignobject", "desc", "title", "button", "ol", "ul"},
            Boundary);
        add({"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "image", "img", "input",
             "isindex", "keygen", "link", "meta", "param", "source", "track", "wbr"},
            Void);
        add({"html", "head", "body"}, NotPushed);
        add({"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt", "u"},
            Formatting);
        add({"applet", "marquee", "object", "td", "th", "caption", "template"}, Marker);
        add({"address", "article", "aside", "blockquote", "center", "details", "dialog", "dir", "div", "dl",
             "fieldset", "figcaption", "figure", "footer", "header", "hgroup", "main", "menu", "nav", "ol", "p",
             "section", "summary", "ul", "h1", "h2", "h3", "h4", "h5", "h6", "pre", "listing", "form", "plaintext",
             "xmp", "hr", "li", "dd", "dt"},
            ClosesP);
        add({"html", "head", "body", "frameset", "base", "basefont", "bgsound", "link", "meta", "noframes", "script",
             "style", "template", "title", "address", "article", "aside", "blockquote", "center", "details", "dialog",
             "dir", "div", "dl", "fieldset", "figcaption", "figure", "footer", "header", "hgroup", "main", "menu",
             "nav", "ol", "p", "section", "summary", "ul", "h1", "h2", "h3", "h4", "h5", "h6", "pre", "listing",
             "form", "li", "dd", "dt", "plaintext", "table", "hr", "textarea", "iframe", "noembed", "caption", "col",
             "colgroup", "frame", "tbody", "td", "tfoot", "th", "thead", "tr"},
            NoReconstruct);
        add({"b", "big", "blockquote", "body", "br", "center", "code", "dd", "div", "dl", "dt", "em", "embed", "h1",
             "h2", "h3", "h4", "h5", "h6", "head", "hr", "i", "img", "li", "listing", "menu", "meta", "nobr", "ol",
             "p", "pre", "ruby", "s", "small", "span", "strong", "strike", "sub", "sup", "table", "tt", "u", "ul",
             "var", "font"},
            Breakout);
        add({"script", "style", "xmp", "iframe", "noembed", "noframes", "textarea", "title", "plaintext"}, RawText);
        add({"h1", "h2", "h3", "h4", "h5", "h6"}, Heading);
        add({"address", "article", "aside", "blockquote", "button", "center", "details", "dialog", "dir", "div", "dl",
             "fieldset", "figcaption", "figure", "footer", "header", "hgroup", "listing", "main", "menu", "nav", "ol",
             "pre", "section", "summary", "ul", "applet", "marquee", "object", "dd", "dt", "li", "p"},
            ScopedEnd);
        add({"td", "th", "tr", "tbody", "thead", "tfoot", "caption"}, TableEnd);
        add({"tbody", "thead", "tfoot"}, TablePart);
        add({"td", "th"}, Cell);
        return t;
    }();
    return table;
}

std::uint32_t flagsOf(std::string_view name)
{
    const auto &t = tagFlags();
    auto it = t.find(name);
    return it == t.end() ? 0 : it->second;
}

enum class Ns : std::uint8_t { Html, Svg, MathMl };

// The names that set the tree builder's insertion mode when it resets the mode from its stack of
// open elements. The parser's reset looks at the tag alone, not at its namespace, so an SVG or
// MathML element of such a name ("<svg><tr>") left on the stack puts it into a table, select or
// document mode inside foreign content; from there its own assertions abort the process
// ("<svg><html><foreignObject><table></table></body>" as a fragment). SVG and MathML have no
// elements of these names, so their start tags in foreign content are neutralised.
bool resetsInsertionMode(std::string_view name)
{
    for (std::string_view n : {"html", "head", "body", "frameset", "template", "table", "caption", "colgroup", "tbody",
                               "thead", "tfoot", "tr", "td", "th", "select"}) {
        if (name == n)
            return true;
    }
    return false;
}

// The tree builder closes the nearest open element it does not know for any end tag it does not
// know ("</x>" closes an open "<o:p>"), so such names all count as one.
bool unknownToParser(const std::string &name)
{
    return gumbo_tagn_enum(name.data(), unsigned(name.size())) == GUMBO_TAG_UNKNOWN;
}

struct Open {
    std::string name;
    bool unknown = false;
    std::uint32_t flags = 0;
    Ns ns = Ns::Html;
    Ns content = Ns::Html; // how the element's children are parsed
    bool integration = false;
    long long activeId = -1;
    // For a template: its content began with a table part, so table parts inside it count.
    bool tableTemplate = false;
    bool templateStarted = false;
    std::string templateFirst;
};

struct Active {
    long long id = 0;
    bool marker = false;
    bool onStack = false;
    std::string name;
    std::string attributes; // raw source, for the "at most three identical" rule
};

struct TagInfo {
    std::string_view attributes; // raw attribute source
    bool fontLeavesForeign = false; // font with color, face or size
    bool htmlEncoding = false;      // encoding="text/html" or "application/xhtml+xml"
    bool selfClosing = false;
};

bool isAny(const std::string &name, std::initializer_list<std::string_view> names)
{
    for (std::string_view n : names) {
        if (name == n)
            return true;
    }
    return false;
}

class TreeModel {
public:
    TreeModel(const NestingLimits &limits, bool formattingAllowed) : limits_(limits), formattingAllowed_(formattingAllowed) {}

    long long reconstructed() const { return reconstructed_; }
    long long clonedBytes() const { return clonedBytes_; }
    bool inHtmlContent() const { return stack_.empty() || stack_.back().content == Ns::Html; }
    // The tokenizer reads CDATA sections while the current node is an SVG or MathML element
    // (an integration point too).
    bool currentNodeForeign() const { return !stack_.empty() && stack_.back().ns != Ns::Html; }
    // The tree builder's "in select" mode: a select is open and no template inside it. The
    // builder opens nothing but options and templates in a select; the elements the model keeps
    // open there for depth do not end the mode (were they taken for ending it, raw text elements
    // the builder ignores would hide the markup after them).
    bool inSelect() const
    {
        for (int i = int(stack_.size()) - 1; i >= 0; --i) {
            const Open &e = stack_[i];
            if (e.ns != Ns::Html)
                continue;
            if (e.name == "select")
                return true;
            if (e.name == "template")
                return false;
        }
        return false;
    }

    // False when the start tag must be neutralised. pushedRawText tells the scanner to skip the
    // element's content as text.
    bool startTag(const std::string &name, const TagInfo &tag, bool &pushedRawText)
    {
        pushedRawText = false;
        const std::uint32_t flags = flagsOf(name);
        const bool leaves = !inHtmlContent() && !limits_.fragment && (flags & Breakout)
                            && (name != "font" || tag.fontLeavesForeign);
        // mglyph and malignmark stay MathML inside a MathML text integration point (mi, mtext …).
        const bool mathGlyph = !stack_.empty() && stack_.back().ns == Ns::MathMl && stack_.back().integration
                               && stack_.back().name != "annotation-xml" && isAny(name, {"mglyph", "malignmark"});
        const bool foreign = (!inHtmlContent() && !leaves) || mathGlyph;
        const bool foreignRoot = name == "svg" || name == "math";
        // The decision to neutralise comes first: a neutralised tag is a comment to the tree
        // builder and must change nothing here either.
        const bool opens = foreign ? !tag.selfClosing
                                   : !(flags & (Void | NotPushed)) && !(foreignRoot && tag.selfClosing);
        const bool formatting = !foreign && (flags & Formatting);
        if (opens && int(stack_.size()) >= limits_.maxDepth)
            return false;
        if (formatting && (!formattingAllowed_ || !roomForFormatting(name, tag.attributes)))
            return false;
        if (foreign && resetsInsertionMode(name))
            return false;

        if (leaves) {
            while (!stack_.empty() && stack_.back().ns != Ns::Html && !stack_.back().integration)
                popTop();
        }
        if (foreign)
            return foreignStart(name, tag);

        if (flags & NotPushed)
            return true;
        if (inSelect() && !selectStart(name))
            return true;
        const bool selectMode = inSelect();
        noteTemplateContent(name);
        // In a select the tree builder ignores all but options, scripts and templates. The model
        // keeps the others open for depth, but they close nothing: closing the select with them
        // would make it read what follows in the wrong mode.
        const bool ignoredInSelect = selectMode && !isAny(name, {"option", "optgroup", "script", "template"});
        if (!ignoredInSelect) {
            // Table parts outside any table are ignored by the tree builder.
            if (isAny(name, {"td", "th", "tr", "tbody", "thead", "tfoot", "caption", "col", "colgroup"})
                && !inTableContext())
                return true;
            if ((name == "table" || name == "tr") && !tableStart(name))
                return true;
            if (name == "a")
                closeOpenAnchor();
            if (name == "nobr") { // an open nobr in scope is closed first
                reconstruct();
                if (find([](const Open &e) { return e.name == "nobr" && e.ns == Ns::Html; },
                         [](const Open &e) { return bool(e.flags & Boundary); }) >= 0)
                    adoptionAgency(name);
            }
            impliedCloses(name, flags);
            if (!(flags & NoReconstruct))
                reconstruct();
        }
        if (!opens)
            return true;

        Open e;
        e.name = name;
        e.flags = flags;
        // These names end scopes only as SVG or MathML elements; in HTML they are plain
        // (title stays special there, but bounds no scope).
        if (isAny(name, {"foreignobject", "desc", "mi", "mo", "mn", "ms", "mtext", "annotation-xml"}))
            e.flags &= ~(Special | Boundary);
        else if (name == "title")
            e.flags &= ~Boundary;
        if (foreignRoot)
            e.ns = e.content = name == "svg" ? Ns::Svg : Ns::MathMl;
        push(std::move(e));
        if (formatting)
            addFormatting(name, tag.attributes);
        if (flags & Marker)
            addMarker();
        // In a select only a script is raw text; the tree builder drops the others there.
        pushedRawText = (flags & RawText) && (!selectMode || name == "script");
        return true;
    }

    // bare: nothing stands between the name and the '>' ("</svg>", not "</svg >").
    void endTag(const std::string &name, bool bare)
    {
        // In foreign content an end tag closes the nearest foreign element of its name; when an
        // HTML element comes first, the HTML rules below apply. The tree builder compares the
        // whole text between "</" and ">" with the name, so only a bare end tag closes one.
        for (int i = int(stack_.size()) - 1; bare && i >= 0 && stack_[i].ns != Ns::Html; --i) {
            if (stack_[i].name == name) {
                popTo(i);
                return;
            }
        }
        // A select ignores the end tags of everything but its options, itself, a template and
        // (in a table) the table's parts, which close it.
        if (inSelect()
            && !isAny(name, {"option", "optgroup", "select", "template", "table", "caption", "tbody", "tfoot", "thead",
                             "tr", "td", "th"}))
            return;
        const std::uint32_t flags = flagsOf(name);
        if (flags & NotPushed)
            return;
        // The tree builder either ignored the frameset start tag (the body had content), so that
        // the end tag finds nothing to close, or is in its frameset mode, where the current node
        // is a frameset whenever one is open: the end tag closes only a frameset on top.
        if (name == "frameset") {
            if (!stack_.empty() && stack_.back().name == name && stack_.back().ns == Ns::Html)
                popTop();
            return;
        }
        if (name == "br") { // treated as a <br> start tag
            reconstruct();
            return;
        }
        if (flags & Formatting) {
            adoptionAgency(name);
            return;
        }
        auto named = [&name](const Open &e) { return e.name == name && e.ns == Ns::Html; };
        auto never = [](const Open &) { return false; };
        if (name == "form") {
            const int at = find(named, [](const Open &e) { return bool(e.flags & Boundary); });
            if (at >= 0)
                removeAt(at);
        } else if (name == "table") {
            popTo(find(named, [](const Open &e) { return isAny(e.name, {"html", "template"}); }));
        } else if (flags & TableEnd) {
            popTo(find(named, [](const Open &e) { return isAny(e.name, {"html", "table", "template"}); }));
        } else if (isAny(name, {"colgroup", "option", "optgroup"})) {
            if (!stack_.empty() && stack_.back().name == name)
                popTop();
        } else if (name == "select") {
            // Past the elements the model keeps open in a select (see inSelect).
            popTo(find(named, [](const Open &e) { return e.name == "template" && e.ns == Ns::Html; }));
        } else if (name == "template") {
            popTo(find(named, never));
        } else if (flags & Heading) {
            popTo(find([](const Open &e) { return bool(e.flags & Heading); },
                       [](const Open &e) { return bool(e.flags & Boundary); }));
        } else if (flags & ScopedEnd) {
            popTo(find(named, [](const Open &e) { return bool(e.flags & Boundary); }));
        } else if (unknownToParser(name)) {
            popTo(find([](const Open &e) { return e.unknown && e.ns == Ns::Html; },
                       [](const Open &e) { return bool(e.flags & Special); }));
        } else {
            popTo(find(named, [](const Open &e) { return bool(e.flags & Special); }));
        }
    }

    void text(bool whitespaceOnly)
    {
        if (!inHtmlContent())
            return;
        // Blanks between table parts go into the table as they are.
        if (whitespaceOnly && !stack_.empty() && isAny(stack_.back().name, {"table", "tbody", "thead", "tfoot", "tr"}))
            return;
        reconstruct();
    }

private:
    template <typename Match, typename Stop>
    int find(Match match, Stop stop) const
    {
        for (int i = int(stack_.size()) - 1; i >= 0; --i) {
            if (match(stack_[i]))
                return i;
            if (stop(stack_[i]))
                return -1;
        }
        return -1;
    }

    void push(Open e)
    {
        e.unknown = unknownToParser(e.name);

        stack_.push_back(std::move(e));
    }

    void forget(const Open &e)
    {

        if (e.activeId >= 0) {
            const int at = activeIndex(e.activeId);
            if (at >= 0)
                active_[at].onStack = false;
        }
        if (e.flags & Marker && e.ns == Ns::Html)
            clearToLastMarker();
    }

    void popTop()
    {
        Open e = std::move(stack_.back());
        stack_.pop_back();
        forget(e);
    }

    void popTo(int index)
    {
        if (index < 0)
            return;
        while (int(stack_.size()) > index)
            popTop();
    }

    void removeAt(int index)
    {
        Open e = std::move(stack_[index]);
        stack_.erase(stack_.begin() + index);
        forget(e);
    }

    int activeIndex(long long id) const
    {
        for (int i = int(active_.size()) - 1; i >= 0; --i) {
            if (active_[i].id == id)
                return i;
        }
        return -1;
    }

    void clearToLastMarker()
    {
        while (!active_.empty()) {
            const bool marker = active_.back().marker;
            active_.pop_back();
            if (marker)
                break;
        }
    }

    void addMarker()
    {
        Active a;
        a.id = nextId_++;
        a.marker = true;
        active_.push_back(std::move(a));
    }

    // Applies the "at most three identical entries" rule and tells whether one more formatting
    // element fits under the limit.
    bool roomForFormatting(const std::string &name, std::string_view attributes) const
    {
        int count = 0;
        int same = 0;
        for (int i = int(active_.size()) - 1; i >= 0 && !active_[i].marker; --i) {
            ++count;
            if (active_[i].name == name && active_[i].attributes == attributes)
                ++same;
        }
        return same >= 3 || count < limits_.maxFormatting;
    }

    void addFormatting(const std::string &name, std::string_view attributes)
    {
        int same = 0;
        int earliest = -1;
        for (int i = int(active_.size()) - 1; i >= 0 && !active_[i].marker; --i) {
            if (active_[i].name == name && active_[i].attributes == attributes) {
                ++same;
                earliest = i;
            }
        }
        if (same >= 3)
            active_.erase(active_.begin() + earliest);
        Active a;
        a.id = nextId_++;
        a.onStack = true;
        a.name = name;
        a.attributes = std::string(attributes);
        stack_.back().activeId = a.id;
        active_.push_back(std::move(a));
    }

    void reconstruct()
    {
        if (active_.empty() || active_.back().marker || active_.back().onStack)
            return;
        int from = int(active_.size()) - 1;
        while (from > 0 && !active_[from - 1].marker && !active_[from - 1].onStack)
            --from;
        for (int i = from; i < int(active_.size()); ++i) {
            Open e;
            e.name = active_[i].name;
            e.flags = flagsOf(e.name);
            e.activeId = active_[i].id;
            active_[i].onStack = true;
            stack_.push_back(std::move(e));
            ++reconstructed_;
            clonedBytes_ += static_cast<long long>(active_[i].name.size() + active_[i].attributes.size());
        }
    }

    // The end tag of a formatting element (the adoption agency). Without a special element
    // above it, the element closes with everything above. Otherwise the tree builder takes it
    // off the stack and puts a copy (attributes included) just above the nearest special element
    // over it, then tries again, up to eight times. The elements it would drop from between the
    // two stay in the model (more depth, never less).
    void adoptionAgency(const std::string &name)
    {
        if (!stack_.empty() && stack_.back().name == name && stack_.back().ns == Ns::Html
            && (stack_.back().activeId < 0 || activeIndex(stack_.back().activeId) < 0)) {
            popTop();
            return;
        }
        for (int round = 0; round < 8; ++round) {
            int entry = -1;
            for (int i = int(active_.size()) - 1; i >= 0 && !active_[i].marker; --i) {
                if (active_[i].name == name) {
                    entry = i;
                    break;
                }
            }
            if (entry < 0) {
                if (round == 0)
                    popTo(find([&name](const Open &e) { return e.name == name && e.ns == Ns::Html; },
                               [](const Open &e) { return bool(e.flags & Special); }));
                return;
            }
            const long long id = active_[entry].id;
            if (!active_[entry].onStack) {
                active_.erase(active_.begin() + entry);
                return;
            }
            int at = -1;
            for (int i = int(stack_.size()) - 1; i >= 0; --i) {
                if (stack_[i].activeId == id) {
                    at = i;
                    break;
                }
                if (stack_[i].flags & Boundary)
                    return; // not in scope: ignored
            }
            if (at < 0) {
                active_.erase(active_.begin() + entry);
                return;
            }
            int block = -1;
            for (int i = at + 1; i < int(stack_.size()); ++i) {
                if (stack_[i].flags & Special) {
                    block = i;
                    break;
                }
            }
            if (block < 0) {
                popTo(at);
                const int still = activeIndex(id);
                if (still >= 0)
                    active_.erase(active_.begin() + still);
                return;
            }
            Open copy = stack_[at];
            copy.activeId = nextId_++;
            active_[entry].id = copy.activeId; // the copy takes the element's place in the list
            stack_.erase(stack_.begin() + at);
            stack_.insert(stack_.begin() + block, std::move(copy)); // just above the block
            ++reconstructed_;
            clonedBytes_ += static_cast<long long>(active_[entry].name.size() + active_[entry].attributes.size());
        }
    }

    void closeOpenAnchor()
    {
        for (int i = int(active_.size()) - 1; i >= 0 && !active_[i].marker; --i) {
            if (active_[i].name != "a")
                continue;
            const long long id = active_[i].id;
            adoptionAgency("a");
            const int still = activeIndex(id);
            if (still >= 0)
                active_.erase(active_.begin() + still);
            for (int s = int(stack_.size()) - 1; s >= 0; --s) {
                if (stack_[s].activeId == id) {
                    removeAt(s);
                    break;
                }
            }
            return;
        }
    }

    void closeCell()
    {
        popTo(find([](const Open &e) { return bool(e.flags & Cell); },
                   [](const Open &e) { return isAny(e.name, {"tr", "tbody", "thead", "tfoot", "table", "template", "html"}); }));
    }

    void closeRow()
    {
        popTo(find([](const Open &e) { return e.name == "tr"; },
                   [](const Open &e) { return isAny(e.name, {"tbody", "thead", "tfoot", "table", "template", "html"}); }));
    }

    // Pops what lies above the nearest element of the set (nothing when there is none).
    void clearBackTo(std::initializer_list<std::string_view> names)
    {
        const int at = find([names](const Open &e) { return isAny(e.name, names); }, [](const Open &) { return false; });
        if (at >= 0)
            popTo(at + 1);
    }

    void pushImplied(const char *name)
    {
        Open e;
        e.name = name;
        e.flags = flagsOf(name);
        push(std::move(e));
    }

    void impliedCloses(const std::string &name, std::uint32_t flags)
    {
        auto boundary = [](const Open &e) { return bool(e.flags & Boundary); };
        if (isAny(name, {"li", "dd", "dt"})) {
            const bool isLi = name == "li";
            for (int i = int(stack_.size()) - 1; i >= 0; --i) {
                const Open &e = stack_[i];
                if (isLi ? e.name == "li" : isAny(e.name, {"dd", "dt"})) {
                    popTo(i);
                    break;
                }
                if ((e.flags & Special) && !isAny(e.name, {"address", "div", "p"}))
                    break;
            }
        }
        if (flags & ClosesP)
            popTo(find([](const Open &e) { return e.name == "p"; }, boundary));
        if ((flags & Heading) && !stack_.empty() && (stack_.back().flags & Heading))
            popTop();
        if (name == "button")
            popTo(find([](const Open &e) { return e.name == "button"; }, boundary));
        if ((name == "option" || name == "optgroup") && !stack_.empty() && stack_.back().name == "option")
            popTop();
        if (flags & Cell) {
            closeCell();
            clearBackTo({"tr", "tbody", "thead", "tfoot", "table", "template"});
            if (!stack_.empty() && stack_.back().name == "table")
                pushImplied("tbody");
            if (!stack_.empty() && (stack_.back().flags & TablePart))
                pushImplied("tr");
        } else if (name == "tr") {
            closeCell();
            closeRow();
            clearBackTo({"tbody", "thead", "tfoot", "table", "template"});
            if (!stack_.empty() && stack_.back().name == "table")
                pushImplied("tbody");
        } else if ((flags & TablePart) || name == "caption" || name == "colgroup") {
            closeCell();
            closeRow();
            popTo(find([](const Open &e) { return bool(e.flags & TablePart); },
                       [](const Open &e) { return isAny(e.name, {"table", "template", "html"}); }));
            clearBackTo({"table", "template"});
        }
    }

    // A start tag in a select: false when it only closed the select. The tree builder ignores
    // most other tags there; the model keeps them (should it be wrong about being in a select,
    // ignoring them would lose depth).
    bool selectStart(const std::string &name)
    {
        auto isSelect = [](const Open &e) { return e.name == "select" && e.ns == Ns::Html; };
        auto none = [](const Open &) { return false; };
        if (name == "select") {
            popTo(find(isSelect, none));
            return false;
        }
        if (isAny(name, {"input", "keygen", "textarea"})) {
            popTo(find(isSelect, none));
        } else if (isAny(name, {"caption", "table", "tbody", "tfoot", "thead", "tr", "td", "th"})) {
            // Inside a table these close the select first.
            const int select = find(isSelect, none);
            const int table = tableContext();
            if (select >= 0 && table >= 0 && table < select)
                popTo(select);
        }
        return true;
    }

    // The first start tag inside a template sets how the template's content is parsed.
    void noteTemplateContent(const std::string &name)
    {
        if (stack_.empty() || stack_.back().ns != Ns::Html || stack_.back().name != "template"
            || stack_.back().templateStarted)
            return;
        stack_.back().templateStarted = true;
        stack_.back().templateFirst = name;
        stack_.back().tableTemplate = isAny(name, {"caption", "colgroup", "tbody", "tfoot", "thead", "col", "tr", "td", "th"});
    }

    // The nearest table, or template holding table parts, that makes table parts count; -1
    // when there is none or a template of other content comes first.
    int tableContext() const
    {
        for (int i = int(stack_.size()) - 1; i >= 0; --i) {
            const Open &e = stack_[i];
            if (e.ns != Ns::Html)
                continue;
            if (e.name == "table")
                return i;
            if (e.name == "template")
                return e.tableTemplate ? i : -1;
        }
        return -1;
    }

    bool inTableContext() const { return tableContext() >= 0; }

    // The element that sets the tree builder's table mode: the nearest cell, caption, row, row
    // group, column group, table or template.
    const Open *modeElement() const
    {
        for (int i = int(stack_.size()) - 1; i >= 0; --i) {
            const Open &e = stack_[i];
            if (e.ns == Ns::Html
                && isAny(e.name, {"td", "th", "caption", "tr", "tbody", "thead", "tfoot", "colgroup", "table", "template"}))
                return &e;
        }
        return nullptr;
    }

    // A table or row start tag in a table mode; false when the tree builder ignores it. A table
    // straight inside a table (not in a cell) closes the first one.
    bool tableStart(const std::string &name)
    {
        const Open *mode = modeElement();
        if (!mode)
            return true;
        if (name == "tr")
            return !(mode->name == "template" && isAny(mode->templateFirst, {"td", "th"})); // no row to close
        const bool tableMode = isAny(mode->name, {"table", "tbody", "thead", "tfoot", "tr", "colgroup"})
                               || (mode->name == "template" && mode->tableTemplate);
        if (!tableMode)
            return true;
        const int table = find([](const Open &e) { return e.name == "table" && e.ns == Ns::Html; },
                               [](const Open &e) { return isAny(e.name, {"template", "html"}); });
        if (table < 0)
            return false;
        popTo(table);
        return true;
    }

    bool foreignStart(const std::string &name, const TagInfo &tag)
    {
        if (tag.selfClosing)
            return true;
        Open e;
        e.name = name;
        e.ns = stack_.back().integration && stack_.back().ns == Ns::MathMl && isAny(name, {"mglyph", "malignmark"})
                   ? Ns::MathMl
                   : stack_.back().content;
        // An svg inside a MathML annotation is SVG again.
        if (name == "svg" && stack_.back().ns == Ns::MathMl && stack_.back().name == "annotation-xml")
            e.ns = Ns::Svg;
        e.integration = (e.ns == Ns::Svg && isAny(name, {"foreignobject", "desc", "title"}))
                        || (e.ns == Ns::MathMl && isAny(name, {"mi", "mo", "mn", "ms", "mtext"}))
                        || (e.ns == Ns::MathMl && name == "annotation-xml" && tag.htmlEncoding);
        e.content = e.integration ? Ns::Html : e.ns;
        if (isAny(name, {"foreignobject", "desc", "title", "mi", "mo", "mn", "ms", "mtext", "annotation-xml"}))
            e.flags = flagsOf(name) & (Special | Boundary);
        push(std::move(e));
        return true;
    }

    const NestingLimits &limits_;
    const bool formattingAllowed_;
    std::vector<Open> stack_;
    std::vector<Active> active_;
    long long nextId_ = 0;
    long long reconstructed_ = 0;
    long long clonedBytes_ = 0;
};

bool isAsciiAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isTagSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

bool equalsCaseless(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

class Scanner {
public:
    Scanner(char *data, std::size_t size, const NestingLimits &limits, bool formattingAllowed, NestingReport &report)
        : d_(data), n_(size), limits_(limits), model_(limits, formattingAllowed), report_(report)
    {
    }

    // False when the model re-opened more formatting elements than allowed.
    bool run()
    {
        std::size_t i = 0;
        while (i < n_) {
            if (model_.reconstructed() > limits_.maxReconstructed || model_.clonedBytes() > limits_.maxClonedBytes)
                return false;
            // Each token makes about one node; the elements re-opened make one each too.
            if (++tokens_ + model_.reconstructed() > limits_.maxNodes) {
                report_.cutAt = i;
                return true;
            }
            if (d_[i] != '<') {
                i = textRun(i);
                continue;
            }
            if (i + 1 >= n_) {
                model_.text(false);
                break;
            }
            const char c = d_[i + 1];
            if (c == '!') {
                if (model_.currentNodeForeign() && n_ - i >= 9 && std::memcmp(d_ + i + 2, "[CDATA[", 7) == 0)
                    i = cdataEnd(i + 9); // text in SVG and MathML, up to "]]>"
                else
                    i = (i + 3 < n_ && d_[i + 2] == '-' && d_[i + 3] == '-') ? commentEnd(i) : bogusEnd(i + 2);
            } else if (c == '?') {
                i = bogusEnd(i + 2);
            } else if (c == '/') {
                if (i + 2 >= n_) {
                    model_.text(false);
                    break;
                }
                if (isAsciiAlpha(d_[i + 2]))
                    i = tag(i, true);
                else if (d_[i + 2] == '>')
                    i += 3;
                else
                    i = bogusEnd(i + 2);
            } else if (isAsciiAlpha(c)) {
                i = tag(i, false);
            } else {
                model_.text(false);
                ++i;
            }
        }
        return true;
    }

private:
    std::size_t textRun(std::size_t i)
    {
        const void *lt = std::memchr(d_ + i, '<', n_ - i);
        const std::size_t end = lt ? std::size_t(static_cast<const char *>(lt) - d_) : n_;
        bool blank = true;
        for (std::size_t k = i; k < end && blank; ++k)
            blank = isTagSpace(d_[k]);
        model_.text(blank);
        return end;
    }

    std::size_t bogusEnd(std::size_t from)
    {
        const void *gt = from < n_ ? std::memchr(d_ + from, '>', n_ - from) : nullptr;
        return gt ? std::size_t(static_cast<const char *>(gt) - d_) + 1 : n_;
    }

    std::size_t cdataEnd(std::size_t from)
    {
        for (std::size_t k = from; k + 2 < n_; ++k) {
            const void *bracket = std::memchr(d_ + k, ']', n_ - k);
            if (!bracket)
                return n_;
            k = std::size_t(static_cast<const char *>(bracket) - d_);
            if (k + 2 < n_ && d_[k + 1] == ']' && d_[k + 2] == '>')
                return k + 3;
        }
        return n_;
    }

    // Ends no later than the tokenizer's comment does: at "-->" (also "<!-->") or "--!>". The
    // search starts at the opener's own dashes and looks at each position once.
    std::size_t commentEnd(std::size_t i)
    {
        std::size_t k = i + 2;
        while (k < n_) {
            const void *dash = std::memchr(d_ + k, '-', n_ - k);
            if (!dash)
                return n_;
            k = std::size_t(static_cast<const char *>(dash) - d_);
            if (k + 2 < n_ && d_[k + 1] == '-') {
                if (d_[k + 2] == '>')
                    return k + 3;
                if (k + 3 < n_ && d_[k + 2] == '!' && d_[k + 3] == '>')
                    return k + 4;
            }
            ++k;
        }
        return n_;
    }

    // Skips the content of a raw text element up to its end tag; returns the end tag's offset.
    std::size_t rawTextEnd(std::size_t from, const std::string &name)
    {
        std::size_t k = from;
        while (k < n_) {
            const void *lt = std::memchr(d_ + k, '<', n_ - k);
            if (!lt)
                return n_;
            k = std::size_t(static_cast<const char *>(lt) - d_);
            const std::size_t after = k + 2 + name.size();
            if (after < n_ && d_[k + 1] == '/' && equalsCaseless(std::string_view(d_ + k + 2, name.size()), name)
                && (isTagSpace(d_[after]) || d_[after] == '/' || d_[after] == '>'))
                return k;
            ++k;
        }
        return n_;
    }

    // Reads a start or end tag beginning at '<'; returns the offset after it.
    std::size_t tag(std::size_t lt, bool endTag)
    {
        std::size_t p = lt + (endTag ? 2 : 1);
        std::string name;
        while (p < n_ && !isTagSpace(d_[p]) && d_[p] != '/' && d_[p] != '>')
            name.push_back(lower(d_[p++]));

        TagInfo info;
        const std::size_t attributesStart = p;
        std::size_t excessFrom = 0;
        int count = 0;
        std::size_t end = 0;
        while (true) {
            while (p < n_ && isTagSpace(d_[p]))
                ++p;
            if (p >= n_)
                return n_; // a tag cut by the end of the input is dropped by the tokenizer
            if (d_[p] == '>') {
                end = p + 1;
                break;
            }
            if (d_[p] == '/') {
                ++p;
                if (p < n_ && d_[p] == '>') {
                    info.selfClosing = true;
                    end = p + 1;
                    break;
                }
                continue;
            }
            if (++count > limits_.maxAttributes && !excessFrom)
                excessFrom = p;
            const std::size_t nameStart = p++;
            while (p < n_ && !isTagSpace(d_[p]) && d_[p] != '/' && d_[p] != '>' && d_[p] != '=')
                ++p;
            const std::string_view attrName(d_ + nameStart, p - nameStart);
            while (p < n_ && isTagSpace(d_[p]))
                ++p;
            std::string_view value;
            if (p < n_ && d_[p] == '=') {
                ++p;
                while (p < n_ && isTagSpace(d_[p]))
                    ++p;
                if (p >= n_)
                    return n_;
                if (d_[p] == '"' || d_[p] == '\'') {
                    const char quote = d_[p++];
                    const void *close = std::memchr(d_ + p, quote, n_ - p);
                    if (!close)
                        return n_;
                    const std::size_t q = std::size_t(static_cast<const char *>(close) - d_);
                    value = std::string_view(d_ + p, q - p);
                    p = q + 1;
                } else if (d_[p] != '>') {
                    const std::size_t v = p;
                    while (p < n_ && !isTagSpace(d_[p]) && d_[p] != '>')
                        ++p;
                    value = std::string_view(d_ + v, p - v);
                }
            }
            if (equalsCaseless(attrName, "color") || equalsCaseless(attrName, "face") || equalsCaseless(attrName, "size"))
                info.fontLeavesForeign = true;
            if (equalsCaseless(attrName, "encoding")
                && (equalsCaseless(value, "text/html") || equalsCaseless(value, "application/xhtml+xml")))
                info.htmlEncoding = true;
        }
        const std::size_t attributesEnd = info.selfClosing ? end - 2 : end - 1;
        if (excessFrom) {
            std::memset(d_ + excessFrom, ' ', attributesEnd - excessFrom);
            report_.changed = true;
        }
        info.attributes = std::string_view(d_ + attributesStart, attributesEnd - attributesStart);

        if (endTag) {
            model_.endTag(name, d_[attributesStart] == '>');
            return end;
        }
        bool rawText = false;
        if (!model_.startTag(name, info, rawText)) {
            neutralise(lt, end);
            return end;
        }
        if (!rawText)
            return end;
        if (name == "plaintext")
            return n_;
        return rawTextEnd(end, name);
    }

    void neutralise(std::size_t lt, std::size_t end)
    {
        d_[lt + 1] = '?';
        for (std::size_t k = lt + 2; k + 1 < end; ++k) {
            if (d_[k] == '>')
                d_[k] = ' ';
        }
        report_.neutralised.push_back(std::uint32_t(lt));
        report_.changed = true;
    }

    char *d_;
    std::size_t n_;
    const NestingLimits &limits_;
    TreeModel model_;
    NestingReport &report_;
    long long tokens_ = 0;
};

} // namespace

NestingReport boundNesting(char *data, std::size_t size, const NestingLimits &limits)
{
    NestingReport report;
    report.cutAt = size;
    if (Scanner(data, size, limits, true, report).run())
        return report;
    report.cutAt = size;
    // Formatting elements were re-opened without end: read again with none of them. The tags
    // neutralised by the first reading stay comments; they are simply seen as such now.
    Scanner(data, size, limits, false, report).run();
    std::sort(report.neutralised.begin(), report.neutralised.end());
    report.neutralised.erase(std::unique(report.neutralised.begin(), report.neutralised.end()), report.neutralised.end());
    return report;
}

} // namespace html::detail
