#pragma once
#include "core/export.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <memory>
#include <vector>

// A small mutable HTML document tree. Nodes are owned by their parent; a node taken out of the
// tree (remove, replaceWith, takeChildren) comes back as a std::unique_ptr and dies with it.
// Every walk over the tree, destruction included, is iterative, so hostile nesting cannot
// exhaust the stack.
namespace html {

enum class NodeType { Document, Doctype, Element, Text, Comment };

// The namespace an element was parsed into. Created elements are HTML elements.
enum class Namespace { Html, Svg, MathMl };

// Where a text node's source lies in the QString given to the parser, in UTF-16 code units.
// The span covers the raw source (character references unresolved) and anything the parser
// dropped inside the run, such as a stray end tag. Nodes made by code, and the rare text the
// parser makes up itself, have no span.
struct SourceSpan {
    qsizetype offset = -1;
    qsizetype length = 0;
    bool isValid() const { return offset >= 0; }
};

struct Attribute {
    QString name;
    QString value;
    bool operator==(const Attribute &) const = default;
};

class Node;
class Element;
class Text;
class Comment;
class Doctype;
class Document;

using NodeList = std::vector<std::unique_ptr<Node>>;

class TOLVI_EXPORT Node {
public:
    virtual ~Node();
    Node(const Node &) = delete;
    Node &operator=(const Node &) = delete;

    NodeType type() const { return type_; }
    bool isElement() const { return type_ == NodeType::Element; }
    bool isText() const { return type_ == NodeType::Text; }

    Node *parent() const { return parent_; }
    Element *parentElement() const;
    Node *firstChild() const { return first_; }
    Node *lastChild() const { return last_; }
    Node *nextSibling() const { return next_; }
    Node *previousSibling() const { return prev_; }
    Element *firstElementChild() const;
    Element *nextElementSibling() const;
    Element *previousElementSibling() const;
    // The node after this one in document order (pre-order) that lies inside scope, or null.
    // With scope null the walk covers the whole tree this node belongs to.
    Node *nextInOrder(const Node *scope) const;
    // The node after this one's subtree in document order inside scope (skips the children).
    Node *nextSkippingChildren(const Node *scope) const;
    // True when other is this node or one of its descendants.
    bool contains(const Node *other) const;
    // The topmost ancestor (the document for a parsed tree).
    Node *root();

    Element *asElement();
    const Element *asElement() const;
    Text *asText();
    const Text *asText() const;

    // Tree changes. A node given in must be free (no parent) and must not contain this node;
    // otherwise std::logic_error. insertBefore with a null reference appends.
    Node *appendChild(std::unique_ptr<Node> child);
    Node *insertBefore(std::unique_ptr<Node> child, Node *reference);
    void appendChildren(NodeList children);
    void insertBefore(NodeList nodes, Node *reference);
    // Detaches this node; the caller owns it. A node without parent cannot be removed
    // (std::logic_error): nobody else owns it.
    std::unique_ptr<Node> remove();
    // Puts the replacement(s) where this node was and returns this node, detached.
    std::unique_ptr<Node> replaceWith(std::unique_ptr<Node> replacement);
    std::unique_ptr<Node> replaceWith(NodeList replacements);
    NodeList takeChildren();

    // Selector queries over the descendants of this node, in document order. The selector
    // syntax is the one of html::Selector; an unsupported selector throws SelectorError.
    std::vector<Element *> querySelectorAll(QStringView selector);
    Element *querySelector(QStringView selector);

protected:
    explicit Node(NodeType type) : type_(type) {}

private:
    void link(Node *child, Node *reference);
    void unlink();

    NodeType type_;
    Node *parent_ = nullptr;
    Node *first_ = nullptr;
    Node *last_ = nullptr;
    Node *next_ = nullptr;
    Node *prev_ = nullptr;
};

class TOLVI_EXPORT Element : public Node {
public:
    // HTML element names are lower-cased (ASCII); foreign names are kept as given.
    explicit Element(QString localName, Namespace ns = Namespace::Html, QList<Attribute> attributes = {});

    const QString &localName() const { return name_; }
    Namespace ns() const { return ns_; }
    // Compares the local name ASCII case-insensitively.
    bool is(QStringView name) const;

    // Attribute names compare ASCII case-insensitively; the order of first insertion is kept.
    const QList<Attribute> &attributes() const { return attributes_; }
    bool hasAttribute(QStringView name) const;
    // The value, or a null QString when the attribute is absent.
    QString attribute(QStringView name) const;
    // Replaces the value in place when present, appends otherwise.
    void setAttribute(const QString &name, const QString &value);
    bool removeAttribute(QStringView name);

    // True when the selector matches this element (SelectorError when unsupported).
    bool matches(QStringView selector) const;

private:
    qsizetype attributeIndex(QStringView name) const;

    QString name_;
    Namespace ns_;
    QList<Attribute> attributes_;
};

class TOLVI_EXPORT Text : public Node {
public:
    explicit Text(QString data, SourceSpan span = {});
    const QString &data() const { return data_; }
    void setData(QString data) { data_ = std::move(data); }
    SourceSpan sourceSpan() const { return span_; }

private:
    QString data_;
    SourceSpan span_;
};

class TOLVI_EXPORT Comment : public Node {
public:
    explicit Comment(QString data);
    const QString &data() const { return data_; }
    void setData(QString data) { data_ = std::move(data); }

private:
    QString data_;
};

class TOLVI_EXPORT Doctype : public Node {
public:
    Doctype(QString name, QString publicId, QString systemId);
    const QString &name() const { return name_; }
    const QString &publicId() const { return publicId_; }
    const QString &systemId() const { return systemId_; }

private:
    QString name_;
    QString publicId_;
    QString systemId_;
};

class TOLVI_EXPORT Document : public Node {
public:
    Document();

    // The html element, and its head and body children (null when absent, e.g. a frameset).
    Element *documentElement() const;
    Element *head() const;
    Element *body() const;

    // Set by the parser: the input was longer than the parser's limit and only its start was
    // read; markup nested beyond the parser's limits was flattened (its text is kept).
    bool inputTruncated() const { return truncated_; }
    bool nestingFlattened() const { return flattened_; }
    void setParseNotes(bool truncated, bool flattened);

private:
    bool truncated_ = false;
    bool flattened_ = false;
};

// The concatenated data of every text node in document order (the node's own data for a text
// or comment node).
TOLVI_EXPORT QString textContent(const Node &node);
// Replaces the children of node with one text node (none when text is empty).
TOLVI_EXPORT void setTextContent(Node &node, const QString &text);

// Whether an attribute name is an event handler's ("onload", "ONCLICK" …).
TOLVI_EXPORT bool isEventAttribute(QStringView name);
// Removes every event handler attribute from node and the elements below it.
TOLVI_EXPORT void removeEventAttributes(Node &node);

// Removes and destroys the given nodes; safe when some of them lie inside others (as the
// results of one query may). Null entries and free nodes are skipped.
TOLVI_EXPORT void removeAll(const std::vector<Element *> &nodes);

} // namespace html
