/*
 * Turns requests and parsed node trees into framed byte messages and back. The encode functions
 * fill a FrameWriter, which builds header and payload in one buffer; the decode functions run a
 * FrameReader over the payload alone, so a caller first takes the header off with payloadLength.
 * Nothing in the bytes describes the fields, so each put on the writing side needs its get in the
 * same order and width on the reading side. Nodes travel as a flat preorder list with child
 * counts, from which getNodes restores the nesting. A read that fails makes the whole decode fail,
 * and no partial tree reaches the caller.
 */
#include "html/tree_wire.h"

#include <QHash>

#include <cstring>
#include <vector>

namespace html::wire {

namespace {

constexpr char kMagic[2] = {'T', 'H'};

// These values go over the wire as one byte. Zero is left out, so a zero byte is refused as a
// record.
enum class Record : unsigned char { Doctype = 1, Element = 2, Text = 3, Comment = 4 };

// Bits of the one flags byte in an answer's head: a document with both notes carries 3.
enum Flags : unsigned char { kTruncated = 1, kFlattened = 2 };

class FrameWriter {
public:
    // Room for the header is kept at the front, since the payload length is known only in
    // finish().
    FrameWriter() { out_.resize(qsizetype(kHeaderSize)); }

    template <typename T>
    void put(T value)
    {
        // The raw bytes of the value go out, so the type at the call sets the width on the wire.
        // That is why callers cast sizes and enums to fixed-width types first.
        out_.append(reinterpret_cast<const char *>(&value), qsizetype(sizeof value));
    }

    void text(const QString &s)
    {
        put(std::uint32_t(s.size()));
        out_.append(reinterpret_cast<const char *>(s.constData()), s.size() * qsizetype(sizeof(QChar)));
    }

    // A name sent once per message, then by its number.
    void name(const QString &s)
    {
        const auto it = names_.constFind(s);
        if (it != names_.constEnd()) {
            put(*it);
            return;
        }
        // The number is the table size before the insert. For the names div, class, div the output
        // is 0 with text, 1 with text, then 0 alone.
        const auto number = std::uint32_t(names_.size());
        names_.insert(s, number);
        put(number);
        text(s);
    }

    QByteArray finish()
    {
        // The length leaves out the header: a buffer of 18 bytes gives 10.
        const auto length = std::uint32_t(out_.size() - qsizetype(kHeaderSize));
        char *header = out_.data();
        std::memcpy(header, kMagic, 2);
        std::memcpy(header + 2, &kVersion, 2);
        std::memcpy(header + 4, &length, 4);
        // The buffer is moved out, so a writer serves for one message only.
        return std::move(out_);
    }

private:
    QByteArray out_;
    QHash<QString, std::uint32_t> names_;
};

class FrameReader {
public:
    explicit FrameReader(QByteArrayView data) : data_(data) {}

    template <typename T>
    bool get(T &value)
    {
        // Compares with what is left instead of adding to pos_. As pos_ moves only after this
        // check, the difference never goes negative.
        if (std::size_t(data_.size() - pos_) < sizeof value)
            return false;
        std::memcpy(&value, data_.data() + pos_, sizeof value);
        pos_ += qsizetype(sizeof value);
        return true;
    }

    bool text(QString &s)
    {
        std::uint32_t units = 0;
        // Widened to 64 bits because the byte count of a large unit count does not fit in 32. The
        // check comes before the string is built, so a false length cannot cause a huge
        // allocation.
        if (!get(units) || std::uint64_t(units) * sizeof(QChar) > std::uint64_t(data_.size() - pos_))
            return false;
        s = QString(reinterpret_cast<const QChar *>(data_.data() + pos_), qsizetype(units));
        pos_ += qsizetype(units) * qsizetype(sizeof(QChar));
        return true;
    }

    bool name(QString &s)
    {
        std::uint32_t number = 0;
        // A number equal to the table size announces a new name whose text follows; a larger one
        // would skip an entry and is refused.
        if (!get(number) || number > names_.size())
            return false;
        if (number < names_.size()) {
            s = names_[number];
            return true;
        }
        if (!text(s))
            return false;
        names_.push_back(s);
        return true;
    }

    bool atEnd() const { return pos_ == data_.size(); }

private:
    QByteArrayView data_;
    qsizetype pos_ = 0;
    std::vector<QString> names_;
};

std::uint32_t childCount(const Node &node)
{
    std::uint32_t count = 0;
    for (const Node *c = node.firstChild(); c; c = c->nextSibling())
        ++count;
    return count;
}

void putNode(FrameWriter &w, const Node &node)
{
    switch (node.type()) {
    case NodeType::Element: {
        const Element &e = *node.asElement();
        w.put(Record::Element);
        w.name(e.localName());
        w.put(std::uint8_t(e.ns()));
        w.put(std::uint32_t(e.attributes().size()));
        for (const Attribute &a : e.attributes()) {
            w.name(a.name);
            w.text(a.value);
        }
        // Only the count belongs to this record; the children follow as records of their own,
        // written by putNodes.
        w.put(childCount(node));
        return;
    }
    case NodeType::Text: {
        const Text &t = *node.asText();
        w.put(Record::Text);
        w.text(t.data());
        w.put(std::int64_t(t.sourceSpan().offset));
        w.put(std::int64_t(t.sourceSpan().length));
        return;
    }
    case NodeType::Comment:
        w.put(Record::Comment);
        w.text(static_cast<const Comment &>(node).data());
        return;
    case NodeType::Doctype: {
        const auto &d = static_cast<const Doctype &>(node);
        w.put(Record::Doctype);
        w.text(d.name());
        w.text(d.publicId());
        w.text(d.systemId());
        return;
    }
    // A document has no record: its children are sent as the top nodes.
    case NodeType::Document:
        break;
    }
}

// The top-level nodes and everything below them, in document order.
template <typename Nodes>
void putNodes(FrameWriter &w, const Nodes &top)
{
    w.put(std::uint32_t(std::size(top)));
    for (const Node *root : top) {
        // A parent is written before its children and a subtree before the next sibling, the order
        // getNodes counts on.
        for (const Node *n = root; n; n = n->nextInOrder(root))
            putNode(w, *n);
    }
}

std::vector<const Node *> topNodesOf(const Node &node)
{
    std::vector<const Node *> out;
    for (const Node *c = node.firstChild(); c; c = c->nextSibling())
        out.push_back(c);
    return out;
}

std::unique_ptr<Node> getNode(FrameReader &r, std::uint32_t &children)
{
    // Record types without children leave this at zero, so getNodes never descends into them.
    children = 0;
    Record record{};
    if (!r.get(record))
        return nullptr;
    switch (record) {
    case Record::Element: {
        QString name;
        std::uint8_t ns = 0;
        std::uint32_t count = 0;
        // The namespace byte is checked before the cast below; a namespace numbered above MathMl
        // would be refused here.
        if (!r.name(name) || !r.get(ns) || ns > std::uint8_t(Namespace::MathMl) || !r.get(count))
            return nullptr;
        QList<Attribute> attributes;
        for (std::uint32_t i = 0; i < count; ++i) {
            Attribute a;
            if (!r.name(a.name) || !r.text(a.value))
                return nullptr;
            attributes.append(std::move(a));
        }
        if (!r.get(children))
            return nullptr;
        return std::make_unique<Element>(std::move(name), Namespace(ns), std::move(attributes));
    }
    case Record::Text: {
        QString data;
        std::int64_t offset = 0;
        std::int64_t length = 0;
        if (!r.text(data) || !r.get(offset) || !r.get(length))
            return nullptr;
        return std::make_unique<Text>(std::move(data), SourceSpan{qsizetype(offset), qsizetype(length)});
    }
    case Record::Comment: {
        QString data;
        if (!r.text(data))
            return nullptr;
        return std::make_unique<Comment>(std::move(data));
    }
    case Record::Doctype: {
        QString name, publicId, systemId;
        if (!r.text(name) || !r.text(publicId) || !r.text(systemId))
            return nullptr;
        return std::make_unique<Doctype>(std::move(name), std::move(publicId), std::move(systemId));
    }
    }
    // Reached when the byte read matches no record type.
    return nullptr;
}

// Rebuilds the nodes under root without recursion.
bool getNodes(FrameReader &r, Node &root)
{
    // An element still waiting for children, with the number yet to be read.
    struct Open {
        Node *node;
        std::uint32_t left;
    };
    std::uint32_t top = 0;
    if (!r.get(top))
        return false;
    std::vector<Open> stack{{&root, top}};
    while (!stack.empty()) {
        if (stack.back().left == 0) {
            stack.pop_back();
            continue;
        }
        // Counted down before the push below, which may move the stack's entries. With one div
        // holding two texts, root goes from 1 to 0, div is pushed with 2, and after both texts the
        // two entries are popped in turn.
        --stack.back().left;
        std::uint32_t children = 0;
        std::unique_ptr<Node> node = getNode(r, children);
        if (!node)
            return false;
        Node *added = stack.back().node->appendChild(std::move(node));
        if (children > 0)
            stack.push_back({added, children});
    }
    // Bytes left over after the last expected node make the payload invalid.
    return r.atEnd();
}

bool getHead(FrameReader &r, Kind expected, std::uint8_t &flags)
{
    Kind kind{};
    return r.get(kind) && kind == expected && r.get(flags);
}

} // namespace

std::optional<std::uint32_t> payloadLength(QByteArrayView header)
{
    if (std::size_t(header.size()) < kHeaderSize || std::memcmp(header.data(), kMagic, 2) != 0)
        return std::nullopt;
    std::uint16_t version = 0;
    std::uint32_t length = 0;
    std::memcpy(&version, header.data() + 2, 2);
    std::memcpy(&length, header.data() + 4, 4);
    // The size limit is applied here, before a caller acts on the length.
    if (version != kVersion || length > kMaxPayload)
        return std::nullopt;
    return length;
}

QByteArray encodeRequest(const Request &request)
{
    FrameWriter w;
    w.put(request.kind);
    w.text(request.context);
    w.put(request.cpuSeconds);
    w.text(request.text);
    return w.finish();
}

std::optional<Request> decodeRequest(QByteArrayView payload)
{
    FrameReader r(payload);
    Request request;
    // Any byte can be read into the enum, so the kind is checked against the known values.
    if (!r.get(request.kind) || (request.kind != Kind::Document && request.kind != Kind::Fragment)
        || !r.text(request.context) || !r.get(request.cpuSeconds) || !r.text(request.text) || !r.atEnd())
        return std::nullopt;
    return request;
}

QByteArray encodeDocument(const Document &document)
{
    FrameWriter w;
    w.put(Kind::Document);
    w.put(std::uint8_t((document.inputTruncated() ? kTruncated : 0) | (document.nestingFlattened() ? kFlattened : 0)));
    putNodes(w, topNodesOf(document));
    return w.finish();
}

QByteArray encodeNodes(const NodeList &nodes)
{
    FrameWriter w;
    w.put(Kind::Fragment);
    // A fragment has no notes, but the byte keeps the head the same for both answers, as getHead
    // expects.
    w.put(std::uint8_t(0));
    std::vector<const Node *> top;
    top.reserve(nodes.size());
    for (const auto &n : nodes)
        top.push_back(n.get());
    putNodes(w, top);
    return w.finish();
}

std::unique_ptr<Document> decodeDocument(QByteArrayView payload)
{
    FrameReader r(payload);
    std::uint8_t flags = 0;
    auto document = std::make_unique<Document>();
    if (!getHead(r, Kind::Document, flags) || !getNodes(r, *document))
        return nullptr;
    document->setParseNotes(flags & kTruncated, flags & kFlattened);
    return document;
}

std::optional<NodeList> decodeNodes(QByteArrayView payload)
{
    FrameReader r(payload);
    std::uint8_t flags = 0;
    // A temporary parent for getNodes to append to; its children are handed over at the end.
    Document holder;
    if (!getHead(r, Kind::Fragment, flags) || !getNodes(r, holder))
        return std::nullopt;
    return holder.takeChildren();
}

} // namespace html::wire
