/*
 * Turns stored mails into the plain values the list paints. buildRows walks the mails in the order
 * given, lets mailRow resolve each one's texts, account and folder, and puts a date label in front
 * of each run outside a search. Nothing here sorts or keeps state between calls.
 */
#include "ui/list/mail_list_rows.h"

#include "core/neutral_name.h"
#include "ui/theme/dates.h"

QString ListRow::key() const
{
    // The prefixes keep a label apart from the mail whose id it borrows: for mail 7 the two keys
    // start with g:7: and m:7.
    if (isGroup())
        return QStringLiteral("g:%1:%2").arg(mail.id).arg(group);
    return QStringLiteral("m:%1").arg(mail.id);
}

MailRow mailRow(const MailItem &mail, const RowContext &context)
{
    MailRow row;
    row.id = mail.id;
    row.sender = neutralName(mail.senderLabel());
    row.subject = mail.subject.isEmpty() ? QStringLiteral("(konu yok)") : mail.subject;
    row.aiPreview = !mail.aiSummary.isEmpty();
    row.preview = row.aiPreview ? mail.aiSummary : mail.snippet;
    row.date = mail.date;
    row.unread = !mail.seen;
    row.flagged = mail.flagged;
    row.important = mail.important;
    row.hasAttachments = mail.hasAttachments;
    row.awaitingReply = mail.needsReply && !mail.answered;
    row.category = mail.category;
    const Account *account = nullptr;
    // Without a match account stays null: the colour stays invalid and a search row's place holds
    // the folder at most.
    for (const Account &candidate : context.accounts)
        if (candidate.id == mail.accountId)
            account = &candidate;
    if (account)
        row.accountColor = account->color();
    if (context.searching) {
        QStringList parts;
        if (account && !account->title().isEmpty())
            parts << account->title();
        for (const MailFolder &folder : context.foldersByAccount.value(mail.accountId))
            if (folder.id == mail.folderId && !folder.label().isEmpty())
                parts << folder.label();
        row.place = parts.join(QStringLiteral(" · "));
    }
    return row;
}

QList<ListRow> buildRows(const QList<MailItem> &mails, const RowContext &context)
{
    QList<ListRow> rows;
    rows.reserve(mails.size() + (context.searching ? 0 : 8));
    QString previous;
    for (const MailItem &mail : mails) {
        MailRow row = mailRow(mail, context);
        if (!context.searching) {
            QString label = dateGroup(mail.dateTime(), context.now);
            // Labels A, A, B, A on four mails give the headers A, B, A.
            if (rows.isEmpty() || label != previous) {
                ListRow header;
                header.group = label;
                // The id is borrowed for key(), so test isGroup() before taking a row's mail.id
                // for a mail.
                header.mail.id = mail.id;
                rows << header;
                previous = std::move(label);
            }
        }
        rows << ListRow{QString(), std::move(row)};
    }
    return rows;
}

QList<RowMark> rowMarks(const MailRow &row)
{
    QList<RowMark> marks;
    if (row.important)
        marks << RowMark::important;
    if (row.flagged)
        marks << RowMark::flagged;
    if (row.hasAttachments)
        marks << RowMark::attachment;
    // A mail with all three loses the attachment mark.
    return marks.mid(0, 2);
}
