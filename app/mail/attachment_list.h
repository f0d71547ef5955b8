#pragma once
#include "core/export.h"
#include "model/attachment_info.h"

#include <QList>
#include <QString>
#include <optional>

namespace imap {
struct BodyPart;
}
class MimeMessage;
struct MimePart;

// What the attachment list needs of one leaf part, from the server's body structure or from a
// parsed message.
struct PartFacts {
    QString section;     // the fetch id, "2", "1.2", …
    QString mime;        // lower-cased type/subtype
    QString disposition; // lower-cased "attachment", "inline" or ''
    QString filename;    // decoded; '' when none
    QString contentId;   // as sent, angle brackets kept
    qint64 size = 0;
    bool inAlternative = false; // a choice of a multipart/alternative
};

// Every leaf of a body structure (multiparts left out), in document order.
QList<PartFacts> partFacts(const imap::BodyPart &structure);
QList<PartFacts> partFacts(const QList<MimePart> &parts);

// The attachments of a message, the files in the message's order and then the inline images:
// - an image (disposition inline or none) whose Content-ID the HTML body refers to ("cid:…") is
//   inline; with html unknown (no body yet), when the message has an HTML part at all;
// - a file is a part with disposition attachment, an attached message (message/rfc822, named
//   "ek-<part>.eml" when unnamed), a part with a file name and disposition inline or none (a
//   text part among them is shown in the body as well), a choice of an alternative that is not
//   text (only text choices are shown), and an image (disposition inline or none) that the HTML
//   cannot show;
// - inside an attached message only files count, and no image there is shown inline.
// Unnamed files are "ek-<part>"; a part without a type is application/octet-stream.
TOLVI_EXPORT QList<AttachmentInfo> attachmentList(const QList<PartFacts> &parts, const std::optional<QString> &html);

// The attachment list of a message: from the server's structure when there is one (its sections
// are what a download asks for), else from the parsed message when there is one, else empty.
TOLVI_EXPORT QList<AttachmentInfo> attachmentList(const std::optional<imap::BodyPart> &structure, const MimeMessage *message,
                                     const std::optional<QString> &html);
