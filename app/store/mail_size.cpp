/*
 * Looks up a mail's recorded size by id, keeping a missing row apart from size 0.
 */
#include "store/mail_size.h"

#include "store/app_db.h"

std::optional<qint64> storedMailSize(AppDb &db, qint64 mailId)
{
    const std::optional<Row> row = db.db().queryOne(QStringLiteral("SELECT size FROM mails WHERE id = ?"), {mailId});
    if (!row)
        return std::nullopt;
    return row->integer(QStringLiteral("size"));
}
