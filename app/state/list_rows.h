#pragma once
#include "mail/parse_pool.h"
#include "model/mail_item.h"

#include <QList>
#include <QThreadPool>
#include <utility>

// The list's rows become fresh ones. The rows replaced are freed on the parse pool: hundreds of
// mails' strings, a good part of a reload's time on the window's loop.
inline void replaceListRows(QList<MailItem> &rows, QList<MailItem> fresh)
{
    QList<MailItem> old = std::exchange(rows, std::move(fresh));
    if (!old.isEmpty())
        parse_pool::pool().start([old = std::move(old)]() mutable { old = QList<MailItem>(); });
}
