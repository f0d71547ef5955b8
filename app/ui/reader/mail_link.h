#pragma once
#include "core/export.h"
#include "ui/widgets/confirm_overlay.h"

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

// A "mailto:" link (the scheme in any letter case, read as cleanLink reads it) gives its address: the part before any
// "?" (the header fields are dropped), percent-decoded strictly as UTF-8, with control characters
// removed and blanks trimmed; it must then be a plausible mail address, or the link is ignored.
TOLVI_EXPORT MailLink classifyMailLink(const QString &url);

// A link whose visible text names one site while it leads to another.
struct LinkMismatch {
    QString shownHost;  // the host the text shows
    QString targetHost; // the host the link goes to
    bool operator==(const LinkMismatch &) const = default;
};

// For a web link and the visible text of its anchor: a mismatch when the text is itself an
// address ("www.banka.com.tr", "https://banka.com.tr/giris") whose registrable domain differs
// from the link's. Text that is no address, other schemes and same-site links give none.
TOLVI_EXPORT std::optional<LinkMismatch> linkMismatch(const QString &href, const QString &text);

// The question asked before such a link opens, naming both hosts.
TOLVI_EXPORT ConfirmRequest linkMismatchQuestion(const LinkMismatch &mismatch);
