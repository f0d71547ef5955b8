/*
 * Strips a quoted mail's HTML down to content that can be shown and sent on. The text is parsed
 * into a document, and all work happens on the tree under its body: unwanted elements and images
 * are removed first, then the attributes of whatever is left. The result is the body's inner HTML,
 * or an empty string when the parse gives no body.
 */
#include "render/quoted_html.h"

#include "core/link_scheme.h"
#include "html/dom.h"
#include "html/parser.h"
#include "html/serializer.h"

namespace {

const char16_t *const kDroppedElements =
    u"script, style, link, meta, base, title, form, input, button, select, textarea, option, "
    u"iframe, frame, frameset, noframes, object, embed, applet, param, video, audio, source, track, "
    u"picture, svg, math, template, noscript, canvas, portal, dialog, xmp, plaintext";

// A CSS escape can spell any of these names ("\75 rl(", "u\rl("), so a style with a backslash
// counts as loading too.
bool loadsFromElsewhere(const QString &value)
{
    // Lower-cased first, so "URL(" or "@Import" is found too. One hit costs the element its whole
    // style attribute, which saves parsing the CSS.
    const QString folded = value.toLower();
    return folded.contains(QLatin1String("url(")) || folded.contains(QLatin1String("expression(")) ||
           folded.contains(QLatin1String("@import")) || folded.contains(QLatin1String("image-set(")) ||
           folded.contains(u'\\');
}

bool allowedTarget(const QString &href)
{
    const QString scheme = linkScheme(href);
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto") ||
           scheme == QLatin1String("tel");
}

void cleanElement(html::Element &element)
{
    for (const char16_t *name : {u"srcset", u"background", u"lowsrc", u"dynsrc", u"poster", u"formaction", u"action",
                                 u"ping", u"longdesc", u"usemap", u"xmlns", u"data"})
        element.removeAttribute(name);
    if (element.hasAttribute(u"style") && loadsFromElsewhere(element.attribute(u"style")))
        element.removeAttribute(u"style");
    // Only the attribute goes: the element and its text stay, without a target.
    if (element.hasAttribute(u"href") && !allowedTarget(element.attribute(u"href")))
        element.removeAttribute(u"href");
    if (element.hasAttribute(u"target"))
        element.removeAttribute(u"target");
}

} // namespace

QString sanitizeQuotedHtml(const QString &text)
{
    std::unique_ptr<html::Document> document = html::parse(text);
    html::Element *body = document->body();
    if (!body)
        return QString();
    html::removeAll(body->querySelectorAll(kDroppedElements));
    std::vector<html::Element *> images;
    for (html::Element *image : body->querySelectorAll(u"img"))
        if (linkScheme(image->attribute(u"src")) != QLatin1String("data"))
            images.push_back(image);
    html::removeAll(images);
    html::removeEventAttributes(*body);
    // Queried after the removals, so only surviving elements are visited. The body's own
    // attributes need no cleaning, as innerHtml writes only its content.
    for (html::Element *element : body->querySelectorAll(u"*"))
        cleanElement(*element);
    return html::innerHtml(*body);
}
