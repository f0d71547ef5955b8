#pragma once
#include "core/export.h"
#include "model/mail_item.h"
#include "ui/mail_view/prepare_html.h"

#include <QString>

// The page a mail becomes when it is opened in the web browser: its own subject, sender,
// recipients, date and body (never a translation), with the loaded inline images in place.
// Remote images stay blocked unless remoteAllowed (the user's "Göster" for this mail). Whatever
// could act on its own in a browser is taken out of the body (scripts, meta refresh, base, forms,
// frames, objects and embeds, event attributes, SVG and MathML), and a content security policy
// lets only inline styles and the allowed images load. The written page is parsed again and must
// pass browserPageIsInert; when it does not, the page shows the mail's plain text instead.
TOLVI_EXPORT QString browserPage(const MailItem &mail, const InlineImages &inlineImages, bool remoteAllowed);

// True when the page, parsed as a browser parses it, holds nothing that acts on its own: no meta
// element but the page's own two leading its head (character set, security policy), and no base,
// form, frame, iframe, script, object, embed, link, noscript, SVG or MathML element and no event
// attribute anywhere.
TOLVI_EXPORT bool browserPageIsInert(const QString &page);

// The file name the page is written under.
TOLVI_EXPORT QString browserPageName(const MailItem &mail);
