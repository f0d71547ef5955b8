/*
 * Builds a mail from a database row and derives a few display values from it. Texts go through
 * textOf and are empty when the column is NULL or missing; numbers then read as 0 and flags as
 * false. A query that selects fewer columns therefore still gives an item, but one where a column
 * left out looks the same as an empty value.
 */
#include "mail_item.h"

namespace {

QString textOf(const Row &row, const QString &column)
{
    return row.text(column, QStringLiteral(""));
}

} // namespace

MailItem MailItem::fromRow(const Row &row)
{
    MailItem m;
    m.attachments = AttachmentInfo::decodeList(textOf(row, QStringLiteral("attachments")));
    m.refs = textOf(row, QStringLiteral("refs"));
    m.replyTo = textOf(row, QStringLiteral("reply_to"));
    m.id = row.integer(QStringLiteral("id"));
    m.accountId = row.integer(QStringLiteral("account_id"));
    m.folderId = row.integer(QStringLiteral("folder_id"));
    m.uid = row.integer(QStringLiteral("uid"));
    m.messageId = textOf(row, QStringLiteral("message_id"));
    m.fromName = textOf(row, QStringLiteral("from_name"));
    m.fromEmail = textOf(row, QStringLiteral("from_email"));
    m.to = textOf(row, QStringLiteral("to_list"));
    m.cc = textOf(row, QStringLiteral("cc_list"));
    m.subject = textOf(row, QStringLiteral("subject"));
    m.date = row.integer(QStringLiteral("date"), 0);
    m.snippet = textOf(row, QStringLiteral("snippet"));
    m.bodyText = textOf(row, QStringLiteral("body_text"));
    m.bodyHtml = textOf(row, QStringLiteral("body_html"));
    // Read from its own column, not worked out from the two body texts, so it can be set while
    // both are empty.
    m.hasBody = row.flag(QStringLiteral("has_body"));
    m.hasAttachments = row.flag(QStringLiteral("has_attachments"));
    m.seen = row.flag(QStringLiteral("is_seen"));
    m.flagged = row.flag(QStringLiteral("is_flagged"));
    m.answered = row.flag(QStringLiteral("is_answered"));
    m.bulk = row.flag(QStringLiteral("is_bulk"));
    m.category = mailCategoryFromName(textOf(row, QStringLiteral("category")));
    m.important = row.flag(QStringLiteral("important"));
    m.needsReply = row.flag(QStringLiteral("needs_reply"));
    m.aiReason = textOf(row, QStringLiteral("ai_reason"));
    m.aiSummary = textOf(row, QStringLiteral("ai_summary"));
    m.classifiedBy = textOf(row, QStringLiteral("classified_by"));
    return m;
}

// Only an empty name falls back to the address; a name made of blanks is returned as it is.
QString MailItem::senderLabel() const
{
    return fromName.isEmpty() ? fromEmail : fromName;
}

QString MailItem::fromDomain() const
{
    // The last @ counts, because a quoted local part may contain one too: x@y@Z gives "z". An
    // address that ends in @ gives an empty text.
    const qsizetype at = fromEmail.lastIndexOf(QLatin1Char('@'));
    if (at < 0)
        return QStringLiteral("");
    return fromEmail.mid(at + 1).toLower();
}

// Goes by the decoded list alone and keeps its order; the result can be empty while hasAttachments
// is set.
QList<AttachmentInfo> MailItem::files() const
{
    QList<AttachmentInfo> result;
    for (const AttachmentInfo &a : attachments) {
        if (!a.isInline)
            result.append(a);
    }
    return result;
}
