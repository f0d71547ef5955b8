// The read side of the store: lists, counts, single records and work queues.
#include "app_db.h"

std::optional<MailItem> AppDb::mail(qint64 id)
{
    if (const auto r = db_.queryOne(QStringLiteral("SELECT * FROM mails WHERE id = ?"), {id}))
        return MailItem::fromRow(*r);
    return std::nullopt;
}

std::optional<MailFolder> AppDb::folder(qint64 id)
{
    if (const auto r = db_.queryOne(QStringLiteral("SELECT * FROM folders WHERE id = ?"), {id})) {
        MailFolder f = MailFolder::fromRow(*r);
        f.unread = 0;
        return f;
    }
    return std::nullopt;
}
