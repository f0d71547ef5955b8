#pragma once
#include "core/export.h"
#include "html/dom.h"

#include <QString>

// HTML fragment serialisation as browsers do it for innerHTML and outerHTML: void elements
// without end tag; "&", "<", ">", '"' and U+00A0 escaped in attribute values (always written in
// double quotes) and "&", "<", ">" and U+00A0 in text; the text of style and script written as
// it is; a line feed added after the start tag of pre, textarea and listing when their text
// begins with one (the parser drops the first).
//
// Unlike a browser, the serialiser never writes raw text that a later parse could read as markup:
// xmp and plaintext are written as pre with escaped text, iframe, noembed and noframes without
// their content (browsers never show it), and "</style" or "</script" inside such text as "<\/".
// An attribute whose name holds a blank, a quote, "<", "/", "=" or ">" is left out, and so is
// the text of a comment that would end early ("-->" inside it, ">" at its start): a later parse
// would read them as other attributes or as markup.
// Whatever reads the output (an HTML parser in any context, Qt's rich text) sees text there.
namespace html {

// The serialised children of node.
TOLVI_EXPORT QString innerHtml(const Node &node);
// The serialised node itself (for a document: its children).
TOLVI_EXPORT QString outerHtml(const Node &node);

} // namespace html
