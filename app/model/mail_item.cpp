/*
 * Builds a mail record from its row and derives the sender's label, domain and file list from it.
 * The derived values are computed anew at each call, so they follow later changes to the fields.
 */
#include "model/mail_item.h"

MailItem MailItem::fromRow(const Row &row)
{
    MailItem m;
    // The whole list sits in one text column; NULL reaches decodeList as an empty text.
    m.attachments = AttachmentInfo::decodeList(row.text(QStringLiteral("attachments")));
    m.refs = row.text(QStringLiteral("refs"));
    m.replyTo = row.text(QStringLiteral("reply_to"));
    m.id = row.integer(QStringLiteral("id"));
    m.accountId = row.integer(QStringLiteral("account_id"));
    m.folderId = row.integer(QStringLiteral("folder_id"));
    m.uid = row.integer(QStringLiteral("uid"));
    m.messageId = row.text(QStringLiteral("message_id"));
    m.fromName = row.text(QStringLiteral("from_name"));
    m.fromEmail = row.text(QStringLiteral("from_email"));
    m.to = row.text(QStringLiteral("to_list"));
    m.cc = row.text(QStringLiteral("cc_list"));
    m.subject = row.text(QStringLiteral("subject"));
    // NULL becomes 0, the epoch itself, not an invalid time.
    m.date = row.integer(QStringLiteral("date"), 0);
    m.snippet = row.text(QStringLiteral("snippet"));
    m.bodyText = row.text(QStringLiteral("body_text"));
    m.bodyHtml = row.text(QStringLiteral("body_html"));
    m.hasBody = row.flag(QStringLiteral("has_body"));
    // Read from its own column, not worked out from the attachments list.
    m.hasAttachments = row.flag(QStringLiteral("has_attachments"));
    m.seen = row.flag(QStringLiteral("is_seen"));
    m.flagged = row.flag(QStringLiteral("is_flagged"));
    m.answered = row.flag(QStringLiteral("is_answered"));
    m.bulk = row.flag(QStringLiteral("is_bulk"));
    m.category = mailCategoryFromName(row.text(QStringLiteral("category")));
    m.important = row.flag(QStringLiteral("important"));
    m.needsReply = row.flag(QStringLiteral("needs_reply"));
    m.aiReason = row.text(QStringLiteral("ai_reason"));
    m.aiSummary = row.text(QStringLiteral("ai_summary"));
    m.classifiedBy = row.text(QStringLiteral("classified_by"));
    return m;
}

QString MailItem::senderLabel() const
{
    return fromName.isEmpty() ? fromEmail : fromName;
}

QString MailItem::fromDomain() const
{
    // The last "@" counts, since a quoted local part may hold one too: "a@b"@Example.com gives
    // example.com. An address ending in "@" gives an empty domain.
    const qsizetype at = fromEmail.lastIndexOf(QLatin1Char('@'));
    if (at < 0)
        return QStringLiteral("");
    return fromEmail.mid(at + 1).toLower();
}

QList<AttachmentInfo> MailItem::files() const
{
    QList<AttachmentInfo> result;
    for (const AttachmentInfo &a : attachments) {
        if (!a.isInline)
            result.append(a);
    }
    return result;
}
