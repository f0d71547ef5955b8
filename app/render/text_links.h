#pragma once
#include "core/export.h"

#include <QList>
#include <QString>

// The web and mail addresses of a plain text, leftmost first: "http://" and "https://"
// followed by characters other than white space, angle brackets and quotes; "www." followed by
// such characters (these prefixes in any letter case); a mail address (letters, digits, "_", ".", "+" or "-", then "@", a name of
// letters, digits, "_" or "-", ".", and letters, digits, "_", "." or "-"; ASCII letters and
// digits only). Trailing punctuation (".,;:!?)]") stays outside a link. "www." addresses link
// as https, mail addresses as mailto:.
//
// One pass over the text, each character looked at a bounded number of times, so a long body
// of unbroken address characters costs as little as any other.
namespace textlinks {

struct Span {
    QString text;
    QString target; // empty for plain text
    bool operator==(const Span &) const = default;
};

// The text in order, as plain and linked spans; their texts joined give the text back.
TOLVI_EXPORT QList<Span> spans(const QString &text);

} // namespace textlinks
