#pragma once
#include "core/export.h"
#include "html/dom.h"

#include <QString>
#include <QStringView>
#include <memory>

// Internal to the HTML layer: the parse itself, gumbo run in the calling process with the limits
// of html/parser.h (input length, nesting guard, node count). libgumbo can abort the process on
// some hostile markup, so only the HTML worker (host/html_worker.cpp) runs this on outside text;
// the program parses through html/parser.h, which asks the worker. Benchmarks and tests call it
// to compare the two.
namespace html::detail {

TOLVI_EXPORT std::unique_ptr<Document> parseInProcess(const QString &html);
TOLVI_EXPORT NodeList parseFragmentInProcess(const QString &html, QStringView context);

} // namespace html::detail
