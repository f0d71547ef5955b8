#include "html/gumbo_parse.h"

#include "core/text_clip.h"
#include "html/nesting_guard.h"
#include "html/parser.h"

#include <gumbo.h>

#include <QSet>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace html::detail {

namespace {

// All of the parser's memory comes from here and goes at once. The parser's own tree is never
// freed node by node: its destructor recurses over the depth of the tree.
class Arena {
public:
    Arena() = default;
    Arena(const Arena &) = delete;
    Arena &operator=(const Arena &) = delete;
    ~Arena()
    {
        for (void *block : blocks_)
            std::free(block);
    }

    void *allocate(std::size_t size)
    {
        size = (size + 15) & ~std::size_t(15);
        if (size > kBlock / 4)
            return newBlock(size);
        if (size > left_) {
            next_ = static_cast<char *>(newBlock(kBlock));
            left_ = kBlock;
        }
        void *p = next_;
        next_ += size;
        left_ -= size;
        return p;
    }

    static void *allocateFor(void *arena, std::size_t size) { return static_cast<Arena *>(arena)->allocate(size); }
    static void release(void *, void *) {}

private:
    static constexpr std::size_t kBlock = 1 << 20;

    void *newBlock(std::size_t size)
    {
        void *block = std::malloc(size);
        if (!block)
            std::abort(); // no exception may cross the C parser
        blocks_.push_back(block);
        return block;
    }

    std::vector<void *> blocks_;
    char *next_ = nullptr;
    std::size_t left_ = 0;
};

// Converts byte offsets in the UTF-8 input to UTF-16 offsets in the QString it came from.
class OffsetMap {
public:
    explicit OffsetMap(const QByteArray &utf8) : data_(utf8.constData()), size_(std::size_t(utf8.size()))
    {
        marks_.reserve(size_ / kStep + 1);
        qsizetype units = 0;
        for (std::size_t i = 0; i < size_; ++i) {
            if (i % kStep == 0)
                marks_.push_back(units);
            units += unitsOf(data_[i]);
        }
        if (size_ % kStep == 0)
            marks_.push_back(units);
    }

    qsizetype at(std::size_t byte) const
    {
        byte = std::min(byte, size_);
        const std::size_t mark = byte / kStep;
        qsizetype units = marks_[mark];
        for (std::size_t i = mark * kStep; i < byte; ++i)
            units += unitsOf(data_[i]);
        return units;
    }

private:
    static constexpr std::size_t kStep = 64;

    // A lead byte starts one code point: four-byte sequences are two UTF-16 units.
    static qsizetype unitsOf(char c)
    {
        const auto b = static_cast<unsigned char>(c);
        if ((b & 0xC0) == 0x80)
            return 0;
        return b >= 0xF0 ? 2 : 1;
    }

    const char *data_;
    std::size_t size_;
    std::vector<qsizetype> marks_;
};

struct Input {
    QByteArray source; // the UTF-8 of the text given: source offsets are counted in it
    QByteArray utf8;   // what the parser reads: the source with excess markup neutralised
    bool truncated = false;
    NestingReport report;
};

Input prepare(const QString &html, bool fragment)
{
    Input in;
    in.truncated = html.size() > kMaxInputLength;
    in.source = (in.truncated ? clipUtf16(html, kMaxInputLength) : html).toUtf8();
    in.utf8 = in.source;
    NestingLimits limits;
    limits.maxDepth = kMaxNestingDepth;
    limits.maxNodes = kMaxNodes;
    limits.maxClonedBytes = 4 * static_cast<long long>(in.source.size()) + 256 * 1024;
    limits.fragment = fragment;
    // Blanked attributes may have held multi-byte characters, hence the separate copy.
    in.report = boundNesting(in.utf8.data(), std::size_t(in.utf8.size()), limits);
    if (in.report.cutAt < std::size_t(in.utf8.size())) {
        in.utf8.truncate(qsizetype(in.report.cutAt));
        in.truncated = true;
    }
    return in;
}

QString fromUtf8(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

QString svgName(const char *data, std::size_t length)
{
    GumboStringPiece piece{data, length};
    const char *adjusted = gumbo_normalize_svg_tagname(&piece);
    return adjusted ? QString::fromLatin1(adjusted) : QString();
}

// The names of the known tags, made once and shared by every element (no text per node).
const QString &knownTagName(GumboTag tag, bool svg)
{
    static const auto names = [] {
        std::vector<QString> html(GUMBO_TAG_UNKNOWN), svgNames(GUMBO_TAG_UNKNOWN);
        for (int t = 0; t < GUMBO_TAG_UNKNOWN; ++t) {
            const char *name = gumbo_normalized_tagname(GumboTag(t));
            html[std::size_t(t)] = QString::fromLatin1(name);
            const QString adjusted = svgName(name, std::strlen(name));
            svgNames[std::size_t(t)] = adjusted.isEmpty() ? html[std::size_t(t)] : adjusted;
        }
        return std::pair{std::move(html), std::move(svgNames)};
    }();
    return (svg ? names.second : names.first)[std::size_t(tag)];
}

// The element's name: the parser's own for known tags, the source text for the others (Office's
// "o:p", SVG's "path"), lower-cased as the tokenizer does and with SVG's mixed case restored.
QString elementName(const GumboElement &e)
{
    const bool svg = e.tag_namespace == GUMBO_NAMESPACE_SVG;
    if (e.tag < GUMBO_TAG_UNKNOWN)
        return knownTagName(e.tag, svg);
    // The name as the tokenizer reads it: from the first "<" and letter of the tag's source up to
    // a blank, "/" or ">". The parser's source of a start tag can begin at an end tag it ignored
    // before it ("</><e onload=x>"), where its own reading of the name would take in the markup
    // after it, which a second reading of the output would find to be attributes.
    const QByteArrayView source(e.original_tag.data, qsizetype(e.original_tag.data ? e.original_tag.length : 0));
    qsizetype start = 0;
    while (start + 1 < source.size()
           && !(source[start] == '<' && ((source[start + 1] | 0x20) >= 'a' && (source[start + 1] | 0x20) <= 'z')))
        ++start;
    qsizetype end = start + 1;
    const auto endsName = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '/' || c == '>'; };
    while (end < source.size() && !endsName(source[end]))
        ++end;
    QByteArray name = start + 1 < source.size() ? source.sliced(start + 1, end - start - 1).toByteArray() : QByteArray();
    for (char &c : name) {
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    }
    if (name.isEmpty())
        return QStringLiteral("unknown");
    if (svg) {
        const QString adjusted = svgName(name.constData(), std::size_t(name.size()));
        if (!adjusted.isEmpty())
            return adjusted;
    }
    QString text = QString::fromUtf8(name);
    text.replace(QChar(0), QChar(0xFFFD));
    return text;
}

QString attributeName(const GumboAttribute &a)
{
    const QString name = fromUtf8(a.name);
    switch (a.attr_namespace) {
    case GUMBO_ATTR_NAMESPACE_XLINK:
        return QStringLiteral("xlink:") + name;
    case GUMBO_ATTR_NAMESPACE_XML:
        return QStringLiteral("xml:") + name;
    case GUMBO_ATTR_NAMESPACE_XMLNS:
        return name == u"xmlns" ? name : QStringLiteral("xmlns:") + name;
    case GUMBO_ATTR_NAMESPACE_NONE:
        break;
    }
    return name;
}

Namespace namespaceOf(GumboNamespaceEnum ns)
{
    switch (ns) {
    case GUMBO_NAMESPACE_SVG:
        return Namespace::Svg;
    case GUMBO_NAMESPACE_MATHML:
        return Namespace::MathMl;
    case GUMBO_NAMESPACE_HTML:
        break;
    }
    return Namespace::Html;
}

const GumboVector &childrenOf(const GumboNode *node)
{
    return node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
}

class TreeBuilder {
public:
    TreeBuilder(const Input &in) : offsets_(in.source), neutralised_(in.report.neutralised) {}

    // Copies the children of from (and everything below them) under to, without recursion.
    // Elements deeper than kHardDepth are left out, their content going to the nearest
    // ancestor kept: the bound holds even where the markup model before parsing fell short.
    void copyChildren(const GumboNode *from, Node &to)
    {
        struct Frame {
            const GumboNode *source;
            Node *target;
            unsigned next;
            int depth;
        };
        std::vector<Frame> stack{{from, &to, 0, 0}};
        while (!stack.empty()) {
            Frame &top = stack.back();
            const GumboVector &children = childrenOf(top.source);
            if (top.next >= children.length) {
                stack.pop_back();
                continue;
            }
            const auto *child = static_cast<const GumboNode *>(children.data[top.next++]);
            const bool element = child->type == GUMBO_NODE_ELEMENT || child->type == GUMBO_NODE_TEMPLATE;
            if (element && top.depth >= kHardDepth) {
                flattened_ = true;
                stack.push_back({child, top.target, 0, top.depth});
                continue;
            }
            std::unique_ptr<Node> node = makeNode(child);
            if (!node)
                continue;
            Node *added = top.target->appendChild(std::move(node));
            if (element)
                stack.push_back({child, added, 0, top.depth + 1});
        }
    }

    bool flattened() const { return flattened_; }

private:
    std::unique_ptr<Node> makeNode(const GumboNode *g)
    {
        switch (g->type) {
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
            const GumboElement &e = g->v.element;
            QList<Attribute> attributes;
            attributes.reserve(qsizetype(e.attributes.length));
            for (unsigned i = 0; i < e.attributes.length; ++i) {
                const auto *a = static_cast<const GumboAttribute *>(e.attributes.data[i]);
                attributes.append({shared(attributeName(*a)), fromUtf8(a->value)});
            }
            const QString name = e.tag < GUMBO_TAG_UNKNOWN ? elementName(e) : shared(elementName(e));
            return std::make_unique<Element>(name, namespaceOf(e.tag_namespace), std::move(attributes));
        }
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA: {
            const GumboText &t = g->v.text;
            SourceSpan span; // none for a text the parser made up (the prompt of <isindex>)
            if (t.original_text.length > 0 || !t.text || !*t.text) {
                span.offset = offsets_.at(t.start_pos.offset);
                span.length = offsets_.at(std::size_t(t.start_pos.offset) + t.original_text.length) - span.offset;
            }
            return std::make_unique<Text>(fromUtf8(t.text), span);
        }
        case GUMBO_NODE_COMMENT:
            // The comments made of neutralised tags are no content of the mail.
            if (std::binary_search(neutralised_.begin(), neutralised_.end(), std::uint32_t(g->v.text.start_pos.offset)))
                return nullptr;
            return std::make_unique<Comment>(fromUtf8(g->v.text.text));
        case GUMBO_NODE_DOCUMENT:
            break;
        }
        return nullptr;
    }

    // One copy of each distinct attribute or unknown tag name per document.
    QString shared(const QString &name)
    {
        auto it = names_.constFind(name);
        if (it == names_.constEnd())
            it = names_.insert(name);
        return *it;
    }

    static constexpr int kHardDepth = 2 * kMaxNestingDepth;

    OffsetMap offsets_;
    const std::vector<std::uint32_t> &neutralised_;
    QSet<QString> names_;
    bool flattened_ = false;
};

// Runs the parser over prepared input; the output lives as long as the arena.
GumboOutput *runParser(const Input &in, Arena &arena, GumboTag context)
{
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &Arena::allocateFor;
    options.deallocator = &Arena::release;
    options.userdata = &arena;
    options.max_errors = 0; // error records copy the stack of open elements: quadratic on deep input
    options.fragment_context = context;
    options.fragment_namespace = GUMBO_NAMESPACE_HTML;
    return gumbo_parse_with_options(&options, in.utf8.constData(), std::size_t(in.utf8.size()));
}

} // namespace

std::unique_ptr<Document> parseInProcess(const QString &html)
{
    const Input in = prepare(html, false);
    Arena arena;
    const GumboOutput *out = runParser(in, arena, GUMBO_TAG_LAST);
    auto document = std::make_unique<Document>();
    const GumboDocument &source = out->document->v.document;
    if (source.has_doctype) {
        document->appendChild(std::make_unique<Doctype>(fromUtf8(source.name), fromUtf8(source.public_identifier),
                                                        fromUtf8(source.system_identifier)));
    }
    TreeBuilder builder(in);
    builder.copyChildren(out->document, *document);
    document->setParseNotes(in.truncated, in.report.changed || builder.flattened());
    return document;
}

NodeList parseFragmentInProcess(const QString &html, QStringView context)
{
    const QByteArray contextName = context.toString().toLower().toUtf8();
    GumboTag tag = gumbo_tag_enum(contextName.constData());
    if (tag == GUMBO_TAG_UNKNOWN || tag == GUMBO_TAG_LAST)
        tag = GUMBO_TAG_DIV;
    const Input in = prepare(html, true);
    Arena arena;
    const GumboOutput *out = runParser(in, arena, tag);
    Document holder;
    TreeBuilder(in).copyChildren(out->root, holder);
    return holder.takeChildren();
}

} // namespace html::detail
