#pragma once
#include "core/export.h"
#include "model/outgoing.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

struct MimeAddress {
    QString name;  // display name, encoded words decoded; '' when none
    QString email; // addr-spec as written
};

// One leaf of a parsed message, numbered as IMAP numbers BODY[<section>].
struct MimePart {
    QString section;     // "1", "2.1", …
    QString mime;        // lower-cased type/subtype
    QString filename;    // decoded (RFC 2231, RFC 2047); '' when none
    QString disposition; // lower-cased "attachment", "inline" or ''
    QString contentId;   // as written, angle brackets kept; '' when none
    qint64 size = 0;     // octets of the encoded content
    bool inAlternative = false; // a choice of a multipart/alternative
};

// An RFC 822 message parsed with GMime. Copies share the parsed tree (read-only).
class TOLVI_EXPORT MimeMessage {
public:
    // Nothing only for an input over the size limit. A header block alone parses (no body); so do
    // empty bytes (a message without fields). A header that no parser may be given (beyond the
    // limits of nesting or address groups, or not a header at all) still gives a message: its
    // readable fields, and the rest of the input as a plain text body.
    static std::optional<MimeMessage> parse(const QByteArray &raw);

    // The first field of that name (case-insensitive), unfolded, encoded words left as sent.
    std::optional<QString> header(const QString &name) const;
    QString subject() const; // decoded; '' when absent
    QList<MimeAddress> from() const;
    QList<MimeAddress> to() const;
    QList<MimeAddress> cc() const;
    QList<MimeAddress> replyTo() const;
    std::optional<qint64> date() const; // milliseconds since the epoch; none when absent or unreadable
    // The date of the newest Received field (the first one) that has a readable date.
    std::optional<qint64> receivedDate() const;
    QString messageId() const;          // trimmed, angle brackets as written; '' when absent
    QString inReplyTo() const;
    QString references() const;
    // The decoded bodies, converted from their charset; '' when there is none. Every text part
    // that is not an attachment counts, in order (an alternative once: its text/plain choice for
    // the text, its text/html choice for the HTML; other text subtypes and a bare "text" read as
    // plain text). One part gives the text or the HTML it has; several are joined, each converted
    // to the form it lacks (HTML to text, text to escaped HTML), and the HTML is '' when none of
    // them is HTML. The parts of embedded messages count only when the message has none.
    QString textBody() const;
    QString htmlBody() const;
    // Every part that is not a multipart, in document order. An embedded message (message/rfc822)
    // is listed itself, then the parts of its content as <section>.n. Parts nested deeper than
    // 256 levels are not listed.
    QList<MimePart> parts() const;
    // The content of the leaf with that section id, transfer encoding undone; none when there
    // is no such leaf.
    std::optional<QByteArray> partContent(const QString &section) const;

private:
    struct Impl;
    explicit MimeMessage(std::shared_ptr<const Impl> impl);
    std::shared_ptr<const Impl> d;
};

// A part's content with its transfer encoding undone, as its MIME header (the fields of the
// part alone) names it; base64, quoted-printable and uuencode are decoded as a stream, so any
// size works. Anything else is the content unchanged.
TOLVI_EXPORT QByteArray decodeTransferEncoding(const QByteArray &partHeader, const QByteArray &content);

// A message to submit, before MIME encoding. Every text may hold anything the user typed;
// the builder keeps CR and LF out of every header.
struct OutgoingMime {
    MimeAddress from;
    QList<MimeAddress> to, cc, bcc;
    QString subject;
    QString text;
    QString html; // '' for a plain mail
    QList<OutgoingAttachment> attachments;
    QString inReplyTo;  // a message id, '' for none
    QString references; // message ids separated by blanks, '' for none
    qint64 date = 0;    // milliseconds since the epoch
};

struct BuiltMime {
    QByteArray submitted; // what SMTP transmits: no Bcc header
    QByteArray sentCopy;  // the copy for the Sent folder: with the Bcc header
    QString messageId;    // with angle brackets
};

// multipart/mixed holding text/plain, or multipart/alternative (text/plain, text/html), then
// one base64 part per attachment with its RFC 2231 file name; CRLF line ends.
TOLVI_EXPORT BuiltMime buildMime(const OutgoingMime &message);
