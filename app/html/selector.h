#pragma once
#include "core/export.h"
#include "html/dom.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>
#include <stdexcept>
#include <vector>

// CSS selectors over the tree of html/dom.h.
//
// Supported: type names and "*", "#id", ".class", "[attr]" and "[attr=value]" (value an
// identifier or a quoted string), compound selectors of these, the combinators " ", ">", "+"
// and "~", and lists separated by commas. Anything else (pseudo-classes and pseudo-elements,
// other attribute operators or flags, namespaces, escapes, nesting) throws SelectorError: a
// selector is never matched half-understood.
//
// Type and attribute names compare ASCII case-insensitively; ids, classes and attribute values
// compare exactly. Matching costs one pass over the elements in question, whatever the
// combinators (no backtracking), and needs no recursion.
namespace html {

class TOLVI_EXPORT SelectorError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TOLVI_EXPORT Selector {
public:
    explicit Selector(QStringView text); // throws SelectorError

    const QString &text() const { return text_; }
    bool matches(const Element &element) const;
    // The elements below scope (scope itself excluded) that match, in document order. Ancestors
    // and siblings outside scope take part in the matching, as in the DOM.
    std::vector<Element *> selectAll(const Node &scope) const;
    Element *selectFirst(const Node &scope) const;

    // What an element needs to be matched by a single selector, read from its last compound: an
    // id, else a class, else a type name. Kind any for a list of selectors, for a subject of
    // none of these and for a selector with sibling combinators (whose matches() walks the
    // siblings of each ancestor). Lets a caller test matches() on the few elements that have
    // the id or class instead of a pass over the whole tree.
    struct Subject {
        enum class Kind { any, id, className, type };
        Kind kind = Kind::any;
        QString name;
    };
    Subject subject() const;

    enum class Combinator { None, Descendant, Child, Adjacent, Sibling };
    struct AttributeTest {
        QString name;
        std::optional<QString> value;
    };
    struct Compound {
        Combinator combinator = Combinator::None; // relation to the compound before it
        QString type;                             // empty: any element
        QStringList ids;
        QStringList classes;
        std::vector<AttributeTest> attributes;
    };
    struct Complex {
        std::vector<Compound> compounds;
        int offset = 0; // first column of this selector in a match row
    };

private:
    class Evaluation;

    QString text_;
    std::vector<Complex> list_;
    int width_ = 0;
    bool usesSiblings_ = false;
};

} // namespace html
