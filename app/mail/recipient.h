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

    // One address: "Name <email>" (the last bracketed address at the end wins) or a bare text;
    // a quoted name loses its quotes and escapes.
    static Recipient parse(const QString &text);
    // Whether a line break separates addresses (typed or pasted lists) or stays inside a part
    // (the address fields of a message to send, where it makes the part invalid).
    enum class LineBreaks { separate, keep };
    // The raw, untrimmed parts of an address list, split at commas, semicolons and (unless kept)
    // line breaks outside double quotes and angle brackets; inside quotes a backslash keeps the
    // next character from ending them. Always at least one part.
    static QStringList split(const QString &text, LineBreaks breaks = LineBreaks::separate);
    // The addresses of every part of split(text) that is not blank, in order.
    static QList<Recipient> parseList(const QString &text);
    // The addresses of a list a backend stored (a mail's To, Cc or Reply-To): like parseList, but
    // a comma in a name before its "<…>" does not split even without quotes, as rows stored
    // before names were quoted hold them.
    static QList<Recipient> parseStored(const QString &text);
    // The text of a list of recipients: each address() joined by ", ".
    static QString listText(const QList<Recipient> &recipients);

    // The text kept in the fields and written into outgoing mail: "Name <email>" or the bare email.
    // A name holding a comma, a quote or another character that RFC 5322 allows only quoted is
    // written as a quoted string, so the list reads back as the same recipients.
    QString address() const;
    // What a chip shows.
    QString label() const { return name.isEmpty() ? email : name; }
    // A plausible address: one "@" with text on both sides, no blank or list punctuation, and a
    // dot inside the part after "@". The name is not looked at.
    bool valid() const;

    bool operator==(const Recipient &) const = default;
};
