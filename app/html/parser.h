#pragma once
#include "core/export.h"
#include "html/dom.h"

#include <QString>
#include <QStringView>
#include <memory>

// HTML5 parsing into the tree of html/dom.h. Parsing never fails: any input gives a document,
// as a browser would build it.
//
// Limits on outside input:
// - An input longer than kMaxInputLength UTF-16 code units is cut to that length (never inside a
//   surrogate pair), and an input that would make more than about kMaxNodes nodes is cut before
//   the tag or text that goes over; only the start is parsed and Document::inputTruncated()
//   tells.
// - Markup nested deeper than about kMaxNestingDepth open elements and formatting elements
//   (b, i, font, a …) piled up without end tags are flattened before the tree is built: the
//   excess start tags are dropped, their text stays; attributes past the 200th of a tag are
//   dropped. Document::nestingFlattened() tells. The tree is hardly deeper than
//   kMaxNestingDepth and never deeper than twice that, and its size grows linearly with the
//   input.
// - SVG and MathML elements named like an HTML table, select or document element ("<svg><tr>",
//   "<math><html>") are dropped, their content kept; such markup would abort the tree builder.
//   Document::nestingFlattened() tells here too.
namespace html {

inline constexpr qsizetype kMaxInputLength = 8 * 1024 * 1024;
inline constexpr int kMaxNestingDepth = 512;
inline constexpr long long kMaxNodes = 500000;

// A whole document: always has the html element; head and body unless the input is a frameset.
TOLVI_EXPORT std::unique_ptr<Document> parse(const QString &html);

// The nodes of an HTML fragment parsed as the content of a context element, as innerHTML does
// ("td" parses cells, "body" ordinary content). An unknown context name is taken as "div".
// Source spans of the text nodes refer to the fragment text.
TOLVI_EXPORT NodeList parseFragment(const QString &html, QStringView context = u"body");

// Replaces the children of element with the nodes of the fragment, parsed in its context.
TOLVI_EXPORT void setInnerHtml(Element &element, const QString &html);

} // namespace html
