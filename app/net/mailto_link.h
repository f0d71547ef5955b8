#pragma once
#include "core/export.h"

#include <QString>
#include <QStringList>
#include <optional>

// What a "mailto:" link (RFC 6068) asks of the composer.
struct MailtoLink {
    QStringList to;
    QStringList cc;
    QStringList bcc;
    QString subject;
    QString body;
    bool operator==(const MailtoLink &) const = default;
};

// Reads a "mailto:" link (the scheme in any letter case, the link read as cleanLink reads it):
// the addresses before "?" and those of its "to", "cc" and "bcc" fields, split at commas, each
// percent-decoded strictly as UTF-8, without control and format characters, trimmed, and each a
// plausible mail address (repeats within a list dropped); the "subject" without control
// characters, trimmed; the "body" with its line ends as "\n". Field names compare in any letter
// case; other fields ("attach", "in-reply-to", …) are dropped; a subject or body given twice
// keeps the first. A bare "mailto:" gives an empty link (a new mail). None when the text is no
// mailto: link, an escape is malformed or not UTF-8, or an address is not plausible.
TOLVI_EXPORT std::optional<MailtoLink> parseMailtoLink(const QString &url);
