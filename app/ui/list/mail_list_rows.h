#pragma once
#include "core/export.h"
#include "model/account.h"
#include "model/enums.h"
#include "model/mail_folder.h"
#include "model/mail_item.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

// What one mail row shows, taken from the mail once per build (the list never holds bodies).
struct TOLVI_EXPORT MailRow {
    qint64 id = 0;
    QString sender;   // the name, else the address
    QString subject;  // "(konu yok)" when empty
    QString preview;  // the AI summary when there is one, else the snippet
    bool aiPreview = false;
    QString place;    // during a search: account and folder, " · " between; else empty
    QColor accountColor; // invalid when the account is unknown (the theme's primary then)
    qint64 date = 0;
    bool unread = false;
    bool flagged = false;
    bool important = false;
    bool hasAttachments = false;
    bool awaitingReply = false;         // needs a reply and not answered
    MailCategory category = MailCategory::unknown; // shown unless unknown or other

    bool showsCategory() const { return category != MailCategory::unknown && category != MailCategory::other; }
    bool hasChips() const { return showsCategory() || awaitingReply; }
    bool operator==(const MailRow &other) const = default;
};

// One entry of the list: a date group's label or a mail.
struct TOLVI_EXPORT ListRow {
    QString group; // the label; empty for a mail
    MailRow mail;

    bool isGroup() const { return !group.isEmpty(); }
    // Stable across reloads: the mail's id, or the label with the mail that follows it (a label
    // can occur more than once when mails are not in date order).
    QString key() const;
    bool operator==(const ListRow &other) const = default;
};

struct RowContext {
    bool searching = false;
    QDateTime now;
    QList<Account> accounts;
    QMap<qint64, QList<MailFolder>> foldersByAccount;
};

TOLVI_EXPORT MailRow mailRow(const MailItem &mail, const RowContext &context);

// The entries of the list: with a search the mails in their order, else a group label in front
// of every run of mails with the same dateGroup (one now for the whole pass).
TOLVI_EXPORT QList<ListRow> buildRows(const QList<MailItem> &mails, const RowContext &context);

// The status marks of a row, at most two, in this order: important, flagged, attachments.
enum class RowMark { important, flagged, attachment };
TOLVI_EXPORT QList<RowMark> rowMarks(const MailRow &row);
