#pragma once
#include "core/export.h"

#include <QList>
#include <QString>
#include <QStringList>

// One address of an address list as a user types or pastes it: bare, or with a display name
// before it in angle brackets. A pure text value; nothing here touches the network or the store.
struct TOLVI_EXPORT Recipient {
    QString name = QStringLiteral("");  // display name; '' when there is none
    QString email = QStringLiteral(""); // as typed: trimmed, not lower-cased, not validated

    // One address: "Name <email>" (the last bracketed address at the end wins) or a bare text.
    static Recipient parse(const QString &text);
    // Whether a line break separates addresses (typed or pasted lists) or stays inside a part
    // (the address fields of a message to send, where it makes the part invalid).
    enum class LineBreaks { separate, keep };
    // The raw, untrimmed parts of an address list, split at commas, semicolons and (unless kept)
    // line breaks outside double quotes and angle brackets. Always at least one part.
    static QStringList split(const QString &text, LineBreaks breaks = LineBreaks::separate);
    // The addresses of every part of split(text) that is not blank, in order.
    static QList<Recipient> parseList(const QString &text);

    // The text kept in the fields and written into outgoing mail: "Name <email>" or the bare email.
    // The name loses the characters that would break the list apart again.
    QString address() const;
    // What a chip shows.
    QString label() const { return name.isEmpty() ? email : name; }
    // A plausible address: one "@" with text on both sides, no blank or list punctuation, and a
    // dot inside the part after "@". The name is not looked at.
    bool valid() const;

    bool operator==(const Recipient &) const = default;
};
