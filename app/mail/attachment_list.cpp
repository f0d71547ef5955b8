/*
 * Reduces a message's leaf parts, taken from a server body structure or a parsed message, to
 * PartFacts and sorts them into files and inline images. Both partFacts overloads feed the same
 * attachmentList, so one set of rules serves either source. That function walks the parts twice:
 * the first pass gathers the attached messages and whether an HTML part exists, and the second
 * needs both to classify each part.
 */
#include "mail/attachment_list.h"

#include "mail/mime_message.h"
#include "net/imap/imap_types.h"

#include <algorithm>
#include <utility>
#include <vector>

QList<PartFacts> partFacts(const imap::BodyPart &structure)
{
    QList<PartFacts> out;
    // Depth first in document order, each part with whether its parent is an alternative.
    std::vector<std::pair<const imap::BodyPart *, bool>> stack{{&structure, false}};
    while (!stack.empty()) {
        const auto [part, inAlternative] = stack.back();
        stack.pop_back();
        const bool alternative = part->type == QLatin1String("multipart") && part->subtype == QLatin1String("alternative");
        // The stack pops its last entry first, so children go on in reverse to come off in
        // document order. The flag covers direct children only: a part in a multipart/related that
        // is itself a choice gets false.
        for (auto it = part->children.rbegin(); it != part->children.rend(); ++it)
            stack.emplace_back(&*it, alternative);
        if (part->type == QLatin1String("multipart"))
            continue;
        PartFacts facts;
        facts.inAlternative = inAlternative;
        facts.section = part->section;
        if (part->type == QLatin1String("text") && part->subtype.isEmpty())
            facts.mime = QStringLiteral("text/plain"); // a bare "text" is text/plain
        else if (part->type.isEmpty() || part->subtype.isEmpty())
            facts.mime = QStringLiteral("application/octet-stream");
        else
            facts.mime = part->mimeType();
        facts.disposition = part->disposition;
        facts.filename = part->filename();
        facts.contentId = part->id;
        // A negative size is reported as 0.
        facts.size = std::max<qint64>(0, part->size);
        out << facts;
    }
    return out;
}

QList<PartFacts> partFacts(const QList<MimePart> &parts)
{
    QList<PartFacts> out;
    out.reserve(parts.size());
    for (const MimePart &part : parts)
        out << PartFacts{part.section,
                         part.mime.isEmpty() ? QStringLiteral("application/octet-stream") : part.mime,
                         part.disposition,
                         part.filename,
                         part.contentId,
                         std::max<qint64>(0, part.size),
                         part.inAlternative};
    return out;
}

QList<AttachmentInfo> attachmentList(const QList<PartFacts> &parts, const std::optional<QString> &html)
{
    const auto isMessage = [](const PartFacts &p) { return p.mime == QLatin1String("message/rfc822"); };
    QStringList attachedMessages;
    // The added dot keeps sibling sections apart: with "2" an attached message, "2.1" is inside it
    // but "21" is not.
    const auto insideAttached = [&attachedMessages](const PartFacts &p) {
        return std::any_of(attachedMessages.cbegin(), attachedMessages.cend(),
                           [&p](const QString &m) { return p.section.startsWith(m + u'.'); });
    };
    // Without the body: whether the message has an HTML part of its own that could show images.
    bool htmlPart = false;
    // Relies on document order: an attached message must be listed before its own parts, or its
    // HTML would count as the message's.
    for (const PartFacts &p : parts) {
        if (isMessage(p))
            attachedMessages << p.section;
        else if (p.mime == QLatin1String("text/html") && p.disposition != QLatin1String("attachment")
                 && !insideAttached(p))
            htmlPart = true;
    }
    const auto shown = [&](const QString &cid) {
        if (cid.isEmpty())
            return false;
        // Only a missing body falls back to the guess; a present but empty one counts as known and
        // shows no image.
        if (!html)
            return htmlPart;
        return html->contains(QStringLiteral("cid:") + cid, Qt::CaseInsensitive);
    };

    QList<AttachmentInfo> files, images;
    for (const PartFacts &p : parts) {
        const bool inside = insideAttached(p);
        const bool image = p.mime.startsWith(QLatin1String("image/"));
        const bool text = p.mime.startsWith(QLatin1String("text/"));
        const bool notAttached = p.disposition.isEmpty() || p.disposition == QLatin1String("inline");
        QString cid = p.contentId;
        // HTML refers to the id without brackets, so "<logo@x>" becomes "logo@x" and is searched
        // for as "cid:logo@x".
        cid.remove(u'<').remove(u'>');
        bool isInline = false;
        // The order of the tests matters: a shown image is taken as inline first, even with a file
        // name, which would otherwise make it a file. A part matching neither test, such as the
        // unnamed text body, is left out.
        if (!inside && image && notAttached && shown(cid))
            isInline = true;
        else if (p.disposition == QLatin1String("attachment") || isMessage(p) || (notAttached && !p.filename.isEmpty())
                 || (p.inAlternative && !text && notAttached) || (!inside && image && notAttached))
            isInline = false;
        else
            continue;
        AttachmentInfo info;
        info.part = p.section;
        info.filename = !p.filename.isEmpty() ? p.filename
                        : isMessage(p)        ? QStringLiteral("ek-") + p.section + QStringLiteral(".eml")
                                              : QStringLiteral("ek-") + p.section;
        info.mime = p.mime;
        info.size = p.size;
        info.isInline = isInline;
        info.cid = cid;
        (isInline ? images : files) << info;
    }
    return files + images;
}

QList<AttachmentInfo> attachmentList(const std::optional<imap::BodyPart> &structure, const MimeMessage *message,
                                     const std::optional<QString> &html)
{
    // A structure decides alone, even when it yields no attachments; the parsed message is not
    // consulted then.
    if (structure)
        return attachmentList(partFacts(*structure), html);
    if (message)
        return attachmentList(partFacts(message->parts()), html);
    return {};
}
