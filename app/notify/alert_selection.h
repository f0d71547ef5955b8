#pragma once
#include "core/export.h"
#include "model/account.h"
#include "model/enums.h"
#include "model/mail_item.h"
#include "notify/notify_item.h"
#include "notify/notify_settings.h"

#include <QHash>
#include <QList>
#include <optional>

// What the selection of new mail reads: the stored mails by id (without bodies), each folder's
// role by folder id, and the window's accounts.
struct AlertSources {
    QHash<qint64, MailItem> mails;
    QHash<qint64, FolderRole> folderRoles;
    QList<Account> accounts;
};

// Mail older than this before the notifier started is never announced.
inline constexpr qint64 kAlertMaxAgeBeforeStartMs = 300'000;

// The alerts for new mail: for each id, the stored mail that is unread, no older than five
// minutes before startedAt, in an inbox, of an enabled account that is not a local archive and
// not muted, and that passes the filter; newest first.
TOLVI_EXPORT QList<NotifyItem> selectAlerts(const QList<qint64> &ids, const AlertSources &sources,
                                            const NotifySettings &settings, qint64 startedAt);
// The alert of one mail, with as much of it as content allows. Texts are made one line.
TOLVI_EXPORT NotifyItem alertFor(const MailItem &mail, const Account &account, NotifyContent content);
// The test alert: the first account that is not a local archive (enabled or not), if any.
TOLVI_EXPORT NotifyItem testAlert(const QList<Account> &accounts, qint64 now);
