#pragma once
#include "core/export.h"
#include "model/attachment_info.h"
#include "model/enums.h"
#include "model/row.h"

#include <QDateTime>
#include <QList>
#include <QString>

// One stored mail, a row of table `mails`. There is no row writer: new mails come in as NewMail
// records and the store changes single columns.
struct TOLVI_EXPORT MailItem {
    QList<AttachmentInfo> attachments;
    QString refs = QStringLiteral("");    // References: message ids separated by white space
    QString replyTo = QStringLiteral(""); // Reply-To addresses as text
    qint64 id = 0;
    qint64 accountId = 0;
    qint64 folderId = 0;
    qint64 uid = 0; // the mail's id within its folder on the server
    QString messageId = QStringLiteral("");
    QString fromName = QStringLiteral("");
    QString fromEmail = QStringLiteral("");
    QString to = QStringLiteral("");
    QString cc = QStringLiteral("");
    QString subject = QStringLiteral("");
    qint64 date = 0; // milliseconds since the epoch
    QString snippet = QStringLiteral("");
    QString bodyText = QStringLiteral("");
    QString bodyHtml = QStringLiteral("");
    bool hasBody = false; // the full body has been fetched and stored
    bool hasAttachments = false;
    bool seen = false;
    bool flagged = false;
    bool answered = false;
    bool bulk = false; // list or bulk mail
    MailCategory category = MailCategory::unknown;
    bool important = false;
    bool needsReply = false;
    QString aiReason = QStringLiteral("");
    QString aiSummary = QStringLiteral("");
    QString classifiedBy = QStringLiteral(""); // '' while unclassified

    static MailItem fromRow(const Row &row);

    // date in local time.
    QDateTime dateTime() const { return QDateTime::fromMSecsSinceEpoch(date); }
    QString senderLabel() const;
    // The sender's domain, lower-cased; '' for an address without "@".
    QString fromDomain() const;
    // The attachments that are not inline parts of the body, in stored order.
    QList<AttachmentInfo> files() const;
};
