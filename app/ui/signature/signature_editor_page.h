#pragma once
#include "core/export.h"

#include <QString>

// The page of the signature editor: the project's own page (app/ui/assets/signature_editor.html
// and .js) with the signature's HTML inside its script as a string literal (mailweb::scriptString: every
// "<" escaped, so no text of it can end or open a script element). The page carries a
// content security policy under which only scripts with the page's nonce run (its own and the
// web channel's), images only from data:, no frame, form, base or connection; it is served by
// the engine profile's scheme handler (no size limit of a loaded string).
namespace sigweb {

// A fresh nonce for one page: 128 random bits in base64url.
TOLVI_EXPORT QString newNonce();
// The whole page around initialHtml (which the caller has cleaned).
TOLVI_EXPORT QString editorPage(const QString &initialHtml, const QString &nonce);
// What a user typed as a link address as a URL: http, https, mailto and tel kept, an address
// becomes mailto:, a telephone number tel: (without blanks, brackets and hyphens), the rest
// https://.
TOLVI_EXPORT QString normalizeLink(const QString &text);
// The command script the toolbar runs: window.tolviCmd(name, value) with value null when empty.
TOLVI_EXPORT QString commandScript(const QString &name, const QString &value = {});
// A size in points as the size command takes it: with a decimal point and a digit after it.
TOLVI_EXPORT QString pointsText(double points);

} // namespace sigweb
