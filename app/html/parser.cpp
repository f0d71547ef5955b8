/*
 * Passes parsing on to the one shared WorkerParser.
 */
#include "html/parser.h"

#include "html/worker_parser.h"

namespace html {

std::unique_ptr<Document> parse(const QString &html)
{
    return WorkerParser::shared().parse(html);
}

NodeList parseFragment(const QString &html, QStringView context)
{
    return WorkerParser::shared().parseFragment(html, context);
}

void setInnerHtml(Element &element, const QString &html)
{
    // The old children go first, or the fragment would be added after them.
    element.takeChildren();
    element.appendChildren(parseFragment(html, element.localName()));
}

} // namespace html
