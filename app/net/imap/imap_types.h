#pragma once
#include "core/export.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace imap {

// What one server may make us hold; a response beyond them fails as a protocol error.
struct Limits {
    qint64 maxLiteral = 64LL * 1024 * 1024; // bytes of one literal (a whole message included)
    qint64 maxLine = 1024 * 1024;           // bytes of one response line, literals not counted
    // Nesting of parenthesised lists. A BODYSTRUCTURE takes one level per multipart level and
    // more for parameters and embedded messages; servers send over a hundred for deep mail.
    int maxDepth = 256;
};

using Params = QList<std::pair<QString, QString>>; // names lower-cased, values as sent (unquoted)

// One node of a BODYSTRUCTURE, with the section id that BODY[<section>] takes for it.
struct TOLVI_EXPORT BodyPart {
    QString section;     // "1", "2.1", …; a single-part message's body is "1"
    QString type;        // lower-cased, e.g. "text", "multipart", "message"
    QString subtype;     // lower-cased, e.g. "plain", "mixed", "rfc822"
    Params params;       // Content-Type parameters
    QString id;          // Content-ID as sent ('' for NIL)
    QString encoding;    // Content-Transfer-Encoding, lower-cased
    qint64 size = 0;     // octets of the encoded body
    QString disposition; // lower-cased "attachment", "inline", or '' when absent
    Params dispositionParams;
    std::vector<BodyPart> children; // the parts of a multipart, or the body of a message/rfc822

    QString mimeType() const { return type + QLatin1Char('/') + subtype; }
    // The disposition's filename, else the type's name parameter; RFC 2231 continuations and
    // charsets and RFC 2047 encoded words decoded. '' when there is none.
    QString filename() const;
    // Every node below and including this one, depth first in document order (no recursion).
    QList<const BodyPart *> walk() const;
};

// One FETCH response.
struct TOLVI_EXPORT Message {
    qint64 seq = 0;
    std::optional<qint64> uid;
    std::optional<QStringList> flags; // as sent, e.g. "\\Seen", "$Forwarded"
    std::optional<qint64> size;       // RFC822.SIZE
    std::optional<qint64> internalDate; // INTERNALDATE, milliseconds since the epoch
    std::optional<BodyPart> structure;
    // BODY[<section>] contents keyed by the section as the server named it, upper-cased:
    // "" for BODY[], "HEADER", "1.2", "1.MIME". NIL contents are absent.
    QHash<QString, QByteArray> sections;

    bool hasFlag(const QString &flag) const; // case-insensitive
};

// One LIST answer.
struct TOLVI_EXPORT Mailbox {
    QString path;          // decoded from modified UTF-7
    QString name;          // the last element of path
    QStringList attributes; // as sent, e.g. "\\HasNoChildren", "\\Sent"
    QString separator;     // '' for NIL

    bool hasAttribute(const QString &attribute) const; // case-insensitive
};

struct Selected {
    qint64 exists = 0;
    std::optional<qint64> uidValidity;
    std::optional<qint64> uidNext;       // the UID the next new message will get, when the server says
    std::optional<qint64> highestModseq; // with CONDSTORE: grows with every change of a message's flags
};

} // namespace imap
