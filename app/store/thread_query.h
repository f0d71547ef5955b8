#pragma once
#include "core/export.h"
#include "model/mail_item.h"

#include <QList>
#include <QString>

class AppDb;

// The conversation of a stored mail, found from the store alone: reference headers and
// Message-IDs first, else the same normalised subject between the same people within half a
// year.
namespace ThreadQuery {

inline constexpr int kMaxMails = 40;
inline constexpr qint64 kMaxDaysApart = 180;

// The mail's conversation, oldest first, at most 40 mails and always the given one. Mails in
// trash and junk take no part unless the given mail lies there. Of a longer conversation the
// newest 40 are kept when the given mail is among them; otherwise the 40 around it (20
// before it, 19 after), so the mail being read never drops out of its own thread.
TOLVI_EXPORT QList<MailItem> thread(AppDb &db, const MailItem &mail);

} // namespace ThreadQuery

// The subject without reply and forward prefixes (stacked ones too), white space collapsed,
// lowered as lowerForMatch does, so "İLT: IŞIK" and "ilt: ışık" give the same text.
TOLVI_EXPORT QString normalizeSubject(const QString &subject);

// Whether two mails belong to one conversation.
TOLVI_EXPORT bool sameThread(const MailItem &a, const MailItem &b);
