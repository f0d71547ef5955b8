#pragma once
#include "core/export.h"
#include "model/mail_item.h"
#include "ui/mail_view/prepare_html.h"

#include <QString>

// The page a mail becomes when it is opened in the web browser: its own subject, sender,
// recipients, date and body (never a translation), with the loaded inline images in place.
// Remote images stay blocked unless remoteAllowed (the user's "Göster" for this mail). Whatever
// could act on its own in a browser is taken out of the body (scripts, meta refresh, base, forms,
// frames, objects and embeds), and a content security policy lets only inline styles and the
// allowed images load.
TOLVI_EXPORT QString browserPage(const MailItem &mail, const InlineImages &inlineImages, bool remoteAllowed);

// The file name the page is written under.
TOLVI_EXPORT QString browserPageName(const MailItem &mail);
