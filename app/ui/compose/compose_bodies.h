#pragma once
#include "core/export.h"
#include "model/account.h"
#include "model/mail_item.h"
#include "model/signature_item.h"
#include "ui/compose/delta.h"

#include <QList>
#include <QString>
#include <optional>

// How a composer fills itself in and what it sends: the subjects and recipients of a reply or a
// forward, the quote header, and the two bodies of the outgoing mail. Pure functions.
namespace compose {

// The HTML and plain bodies of the mail sent.
struct Bodies {
    QString html;
    QString plain;
    bool operator==(const Bodies &) const = default;
};

// The mail quoted below the text: answered (each plain line behind "> ") or forwarded, with its
// HTML already made safe (sanitizeQuotedHtml; '' when it has none).
struct Quote {
    MailItem mail;
    bool forward = false;
    QString safeHtml;
};

// "&", "<" and ">" escaped, http:// and https:// runs linked (up to a blank, a quote or an
// escaped "<" or ">"), line breaks as <br>.
TOLVI_EXPORT QString textToHtml(const QString &text);
// The subject kept when it starts with a reply prefix (re, yn, ynt and a colon, any case), else
// behind "Re: "; a forward's likewise with fw, fwd, ilt and "Fw: ".
TOLVI_EXPORT QString replySubject(const QString &subject);
TOLVI_EXPORT QString forwardSubject(const QString &subject);
// Whom a reply goes to: the Reply-To addresses, else the sender; written as the fields write
// them (a name with a comma quoted).
TOLVI_EXPORT QString replyAddress(const MailItem &mail);
// The Cc of a reply to all: the addresses of the mail's To and Cc (stored lists, older unquoted
// names read whole), without those that are one of the accounts' (exact, case aside).
TOLVI_EXPORT QStringList replyAllCc(const MailItem &mail, const QList<Account> &own);
// The line above a quote.
TOLVI_EXPORT QString quoteHeader(const MailItem &mail, bool forward);
// The account's legacy signature text as the unsaved signature "Eski imza"; none without one.
TOLVI_EXPORT std::optional<SignatureItem> legacySignature(const Account &account);
// The bodies of the document with the signature and the quote.
TOLVI_EXPORT Bodies buildBodies(const Delta &document, const std::optional<SignatureItem> &signature,
                                const std::optional<Quote> &quote);

} // namespace compose
