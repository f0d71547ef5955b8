/*
 * Implements the node links, lookups and edits behind the HTML tree. Single-node and list
 * insertions both end in link(), and detaching ends in unlink(), so these two keep the parent,
 * sibling and first/last pointers in agreement. Ownership crosses from std::unique_ptr to raw
 * links in insertBefore() and back again in remove(). The text and event attribute helpers walk a
 * subtree with nextInOrder(), which needs no stack because it climbs through parent pointers.
 * Misuse, such as inserting a node that still has a parent, raises std::logic_error.
 */
#include "html/dom.h"

#include <QStringList>

#include <stdexcept>

namespace html {

namespace {

bool equalsAsciiCaseless(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0 && a.size() == b.size();
}

// Only A to Z change; other letters, such as an upper-case É, stay as they are. The by-value
// parameter is the working copy, so the caller's string is untouched.
QString asciiLower(QString text)
{
    for (QChar &c : text) {
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + 32);
    }
    return text;
}

} // namespace

Node::~Node()
{
    // Children are freed without recursion: each one is unhooked before it is deleted, so its
    // own destructor finds no children. Deep and long trees cost no stack.
    Node *node = first_;
    first_ = last_ = nullptr;
    // The next_ links serve as a work list. With children B and C, where B holds D and E, the list
    // B, C becomes B, D, E, C; B is then deleted childless and the loop goes on with D.
    while (node) {
        if (node->first_) {
            Node *child = node->first_;
            node->first_ = nullptr;
            node->last_ = nullptr;
            // Chain the grandchildren in front of the remaining siblings.
            Node *tail = child;
            // Each child list is walked once, when its parent reaches the front, so the total work
            // stays linear in the number of nodes.
            while (tail->next_)
                tail = tail->next_;
            tail->next_ = node->next_;
            node->next_ = child;
        }
        Node *following = node->next_;
        node->next_ = nullptr;
        node->parent_ = nullptr;
        delete node;
        node = following;
    }
}

Element *Node::parentElement() const
{
    return parent_ ? parent_->asElement() : nullptr;
}

Element *Node::firstElementChild() const
{
    for (Node *n = first_; n; n = n->next_) {
        if (n->isElement())
            return n->asElement();
    }
    return nullptr;
}

Element *Node::nextElementSibling() const
{
    for (Node *n = next_; n; n = n->next_) {
        if (n->isElement())
            return n->asElement();
    }
    return nullptr;
}

Element *Node::previousElementSibling() const
{
    for (Node *n = prev_; n; n = n->prev_) {
        if (n->isElement())
            return n->asElement();
    }
    return nullptr;
}

Node *Node::nextInOrder(const Node *scope) const
{
    if (first_)
        return first_;
    return nextSkippingChildren(scope);
}

Node *Node::nextSkippingChildren(const Node *scope) const
{
    const Node *n = this;
    // Climbs until an ancestor has a next sibling. Reaching scope ends the walk before its own
    // siblings are looked at, so a walk never leaves the subtree; called on scope itself, this
    // returns null.
    while (n && n != scope) {
        if (n->next_)
            return n->next_;
        n = n->parent_;
    }
    return nullptr;
}

// Climbs from other instead of searching below this node, so the cost is the depth of other and
// not the subtree's size. A null other gives false.
bool Node::contains(const Node *other) const
{
    for (const Node *n = other; n; n = n->parent_) {
        if (n == this)
            return true;
    }
    return false;
}

Node *Node::root()
{
    Node *n = this;
    while (n->parent_)
        n = n->parent_;
    return n;
}

// The cast relies on type_ alone: each subclass constructor must pass its own NodeType to Node.
Element *Node::asElement()
{
    return type_ == NodeType::Element ? static_cast<Element *>(this) : nullptr;
}

const Element *Node::asElement() const
{
    return type_ == NodeType::Element ? static_cast<const Element *>(this) : nullptr;
}

Text *Node::asText()
{
    return type_ == NodeType::Text ? static_cast<Text *>(this) : nullptr;
}

const Text *Node::asText() const
{
    return type_ == NodeType::Text ? static_cast<const Text *>(this) : nullptr;
}

// Every check comes before the first pointer write, so a throw leaves both the tree and the child
// unchanged.
void Node::link(Node *child, Node *reference)
{
    if (!child)
        throw std::logic_error("html: null node inserted");
    if (child->parent_)
        throw std::logic_error("html: inserted node still has a parent");
    // Only a node with children can hold this one (the walk up costs the depth).
    if ((child == this || child->first_) && child->contains(this))
        throw std::logic_error("html: node inserted into itself");
    // This also rejects a child given as its own reference, since a free child has no parent.
    if (reference && reference->parent_ != this)
        throw std::logic_error("html: reference node is not a child");
    child->parent_ = this;
    if (!reference) {
        child->prev_ = last_;
        if (last_)
            last_->next_ = child;
        else
            first_ = child;
        last_ = child;
        return;
    }
    child->next_ = reference;
    child->prev_ = reference->prev_;
    if (reference->prev_)
        reference->prev_->next_ = child;
    else
        first_ = child;
    reference->prev_ = child;
}

// Needs a parent: an only, first or last child updates parent_ directly. The node's own children
// stay attached to it.
void Node::unlink()
{
    if (prev_)
        prev_->next_ = next_;
    else
        parent_->first_ = next_;
    if (next_)
        next_->prev_ = prev_;
    else
        parent_->last_ = prev_;
    parent_ = prev_ = next_ = nullptr;
}

Node *Node::appendChild(std::unique_ptr<Node> child)
{
    return insertBefore(std::move(child), nullptr);
}

Node *Node::insertBefore(std::unique_ptr<Node> child, Node *reference)
{
    // Release only after link() has succeeded: if it throws, the unique_ptr still owns the child
    // and frees it.
    link(child.get(), reference);
    return child.release();
}

void Node::appendChildren(NodeList children)
{
    insertBefore(std::move(children), nullptr);
}

void Node::insertBefore(NodeList nodes, Node *reference)
{
    // Every node goes before the same reference, which keeps the list's order: a and b before x
    // give a, b, x. A throw midway leaves the earlier nodes inserted.
    for (auto &node : nodes) {
        if (node)
            insertBefore(std::move(node), reference);
    }
}

std::unique_ptr<Node> Node::remove()
{
    if (!parent_)
        throw std::logic_error("html: a node without parent cannot be removed");
    unlink();
    return std::unique_ptr<Node>(this);
}

std::unique_ptr<Node> Node::replaceWith(std::unique_ptr<Node> replacement)
{
    // A null replacement is skipped during insertion, so the call then simply removes this node.
    NodeList list;
    list.push_back(std::move(replacement));
    return replaceWith(std::move(list));
}

std::unique_ptr<Node> Node::replaceWith(NodeList replacements)
{
    if (!parent_)
        throw std::logic_error("html: a node without parent cannot be replaced");
    Node *parent = parent_;
    // Checked before anything moves, so a failure leaves the tree as it was.
    for (const auto &node : replacements) {
        if (node && (node->parent_ || ((node.get() == parent || node->first_) && node->contains(parent))))
            throw std::logic_error("html: replacement node is not free");
    }
    // Insert first, remove second: this node is the reference that marks the position and must
    // still be a child of parent.
    parent->insertBefore(std::move(replacements), this);
    return remove();
}

NodeList Node::takeChildren()
{
    NodeList taken;
    while (first_)
        taken.push_back(first_->remove());
    return taken;
}

// The name is chosen from the ns parameter because name_ is initialised before ns_. Attribute
// names are stored as given, without lower-casing.
Element::Element(QString localName, Namespace ns, QList<Attribute> attributes)
    : Node(NodeType::Element),
      name_(ns == Namespace::Html ? asciiLower(std::move(localName)) : std::move(localName)),
      ns_(ns),
      attributes_(std::move(attributes))
{
}

bool Element::is(QStringView name) const
{
    return equalsAsciiCaseless(name_, name);
}

// The first match wins if the list given to the constructor repeats a name, so reads, writes and
// removals all act on that one.
qsizetype Element::attributeIndex(QStringView name) const
{
    for (qsizetype i = 0; i < attributes_.size(); ++i) {
        if (equalsAsciiCaseless(attributes_[i].name, name))
            return i;
    }
    return -1;
}

bool Element::hasAttribute(QStringView name) const
{
    return attributeIndex(name) >= 0;
}

QString Element::attribute(QStringView name) const
{
    const qsizetype i = attributeIndex(name);
    if (i < 0)
        return QString();
    // An empty value is still present: never hand out a null text for it.
    const QString &value = attributes_[i].value;
    return value.isNull() ? QStringLiteral("") : value;
}

void Element::setAttribute(const QString &name, const QString &value)
{
    // An attribute already present keeps its stored spelling and position; only a newly appended
    // name is lower-cased, and only on HTML elements.
    const qsizetype i = attributeIndex(name);
    if (i >= 0)
        attributes_[i].value = value;
    else
        attributes_.append({ns_ == Namespace::Html ? asciiLower(name) : name, value});
}

bool Element::removeAttribute(QStringView name)
{
    const qsizetype i = attributeIndex(name);
    if (i < 0)
        return false;
    attributes_.removeAt(i);
    return true;
}

Text::Text(QString data, SourceSpan span) : Node(NodeType::Text), data_(std::move(data)), span_(span) {}

Comment::Comment(QString data) : Node(NodeType::Comment), data_(std::move(data)) {}

Doctype::Doctype(QString name, QString publicId, QString systemId)
    : Node(NodeType::Doctype), name_(std::move(name)), publicId_(std::move(publicId)), systemId_(std::move(systemId))
{
}

Document::Document() : Node(NodeType::Document) {}

Element *Document::documentElement() const
{
    return firstElementChild();
}

Element *Document::head() const
{
    Element *root = documentElement();
    if (!root || !root->is(u"html"))
        return nullptr;
    for (Element *e = root->firstElementChild(); e; e = e->nextElementSibling()) {
        if (e->is(u"head"))
            return e;
    }
    return nullptr;
}

Element *Document::body() const
{
    Element *root = documentElement();
    if (!root || !root->is(u"html"))
        return nullptr;
    for (Element *e = root->firstElementChild(); e; e = e->nextElementSibling()) {
        if (e->is(u"body"))
            return e;
    }
    return nullptr;
}

// The parser calls this after copying the tree, because flattening during the copy is known only
// then.
void Document::setParseNotes(bool truncated, bool flattened)
{
    truncated_ = truncated;
    flattened_ = flattened;
}

QString textContent(const Node &node)
{
    if (node.type() == NodeType::Text)
        return node.asText()->data();
    if (node.type() == NodeType::Comment)
        return static_cast<const Comment &>(node).data();
    QString out;
    // Comments below the node add nothing; a comment's data is returned only when it is the node
    // asked about.
    for (const Node *n = node.firstChild(); n; n = n->nextInOrder(&node)) {
        if (const Text *t = n->asText())
            out += t->data();
    }
    return out;
}

void setTextContent(Node &node, const QString &text)
{
    node.takeChildren();
    if (!text.isEmpty())
        node.appendChild(std::make_unique<Text>(text));
}

bool isEventAttribute(QStringView name)
{
    // The prefix alone decides, so "onx" counts whether or not such an event exists, while a bare
    // "on" does not.
    return name.size() > 2 && name.startsWith(u"on", Qt::CaseInsensitive);
}

void removeEventAttributes(Node &node)
{
    for (Node *n = &node; n; n = n->nextInOrder(&node)) {
        Element *e = n->asElement();
        if (!e)
            continue;
        // Names are copied out first because removal changes the list being iterated. A name
        // present twice is collected twice, and each removeAttribute() call drops one occurrence.
        QStringList events;
        for (const Attribute &a : e->attributes()) {
            if (isEventAttribute(a.name))
                events << a.name;
        }
        for (const QString &name : events)
            e->removeAttribute(name);
    }
}

void removeAll(const std::vector<Element *> &nodes)
{
    // Everything is detached first and destroyed last, so a node inside an already removed one
    // is still alive when its turn comes, whatever the order of the list.
    NodeList removed;
    for (Element *e : nodes) {
        // An element listed twice has no parent the second time and is skipped, so it gets only
        // one owner.
        if (e && e->parent())
            removed.push_back(e->remove());
    }
}

} // namespace html
