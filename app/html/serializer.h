#pragma once
#include "core/export.h"
#include "html/dom.h"

#include <QString>

// HTML fragment serialisation as browsers do it for innerHTML and outerHTML: void elements
// without end tag; "&", "<", ">", '"' and U+00A0 escaped in attribute values (always written in
// double quotes) and "&", "<", ">" and U+00A0 in text; the text of style, script, xmp, iframe,
// noembed, noframes and plaintext written as it is; a line feed added after the start tag of
// pre, textarea and listing when their text begins with one (the parser drops the first).
namespace html {

// The serialised children of node.
TOLVI_EXPORT QString innerHtml(const Node &node);
// The serialised node itself (for a document: its children).
TOLVI_EXPORT QString outerHtml(const Node &node);

} // namespace html
