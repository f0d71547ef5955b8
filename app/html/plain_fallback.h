#pragma once

#include "html/dom.h"

#include <QString>
#include <QStringView>
#include <memory>

// Internal to the HTML layer: what a parse gives when the HTML worker cannot parse an input (it
// killed the worker, or the worker cannot be started). A conservative scan in one pass keeps
// the text outside tags (script and style content and comments dropped, line feeds for the
// common block tags, the basic character references resolved) as one text node, in a body
// under html and head as a parse would give, or alone for a fragment. Nothing of the markup
// survives as markup.
namespace html::detail {

QString visibleText(QStringView html);

std::unique_ptr<Document> plainDocument(const QString &html, bool truncated);
NodeList plainFragment(const QString &html);

} // namespace html::detail
