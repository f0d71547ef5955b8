#pragma once
#include "core/export.h"
#include "ui/compose/delta.h"

#include <QString>
#include <QVariant>
#include <optional>

// The body's conversions to and from the outside: plain text into a document, and a document
// into the HTML and the plain text of the mail sent.

// A document of the text without formatting; "\r\n" becomes "\n"; empty text, empty document.
TOLVI_EXPORT Delta documentFromText(const QString &text);

// The HTML of the mail's body, a fragment: formatting as inline styles, plain lines as one div
// with <br/> between them (headings and quotes of one kind merged alike), lists as ol and ul.
// Links other than http, https, mailto and tel, colours that are no colour and sizes out of
// range are left out; every text is escaped, its runs of blanks, leading blanks and tabs kept.
TOLVI_EXPORT QString documentToEmailHtml(const Delta &document);

// The document's text, one "\n" after each line, without trailing white space: list items behind
// their number ("1. ") or "- " (3 blanks per level), quoted lines behind "> ", a link whose text
// is not its address as "text <address>".
TOLVI_EXPORT QString documentToPlainText(const Delta &document);

// The CSS form of a document colour: "#AARRGGBB" opaque as "#rrggbb", else
// "rgba(R, G, B, A)" with two decimals; other text trimmed; none for a value that is no text.
TOLVI_EXPORT std::optional<QString> cssColor(const QVariant &value);
