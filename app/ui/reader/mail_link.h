#pragma once
#include "core/export.h"

#include <QString>
#include <optional>

// What a link clicked in a mail body leads to.
struct MailLink {
    enum class Kind {
        compose,  // a "mailto:" link with a usable address: the composer, addressed to it
        external, // any other link: handed to the desktop
        ignored,  // a "mailto:" link whose address is malformed or no mail address
    };
    Kind kind = Kind::ignored;
    QString target; // the address for compose, the link itself for external
};

// A "mailto:" link (the scheme in lower case, as written) gives its address: the part before any
// "?" (the header fields are dropped), percent-decoded strictly as UTF-8, with control characters
// removed and blanks trimmed; it must then be a plausible mail address, or the link is ignored.
TOLVI_EXPORT MailLink classifyMailLink(const QString &url);
