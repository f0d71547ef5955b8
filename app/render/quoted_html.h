#pragma once
#include "core/export.h"

#include <QString>

// The HTML of a mail quoted in a reply or a forward, made safe to send on and to show in the
// composer: the content of its body, without scripts, style sheets, forms and their controls,
// frames, embedded objects, media, links to other documents, event attributes, and without
// anything that loads from elsewhere (remote and cid: images are dropped, a style that loads
// a url loses its style attribute, link targets other than http, https, mailto and tel are
// dropped). data: images stay. Parsing goes through the HTML worker: call it off the GUI thread
// for a large body.
TOLVI_EXPORT QString sanitizeQuotedHtml(const QString &html);
