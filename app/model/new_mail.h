#pragma once
#include "model/attachment_info.h"

#include <QList>
#include <QString>
#include <optional>

// A message a backend has just read from its server, on its way into table `mails`
// (AppDb::insertMails). The fields are the columns a backend writes, named as MailItem names
// them; the store maps them to columns and writes a text left null as ''.
struct NewMail {
    qint64 accountId = 0;
    qint64 folderId = 0;
    qint64 uid = 0; // with folderId the message's key: a key held already is a message found again
    QString messageId;
    std::optional<QString> inReplyTo; // written as NULL when the message answers none
    QString fromName;
    QString fromEmail;
    QString to; // address lists as text
    QString cc;
    QString subject;
    qint64 date = 0; // milliseconds since the epoch
    QString snippet;
    QString bodyText;
    QString bodyHtml;
    bool hasBody = false; // the full body is in bodyText and bodyHtml
    qint64 size = 0;      // bytes on the server
    bool hasAttachments = false;
    // A message found again takes these three and nothing else.
    bool seen = false;
    bool flagged = false;
    bool answered = false;
    bool bulk = false;

    // Columns only some backends know. One left empty is not written, so the column keeps its
    // default ('').
    std::optional<QString> replyTo;
    std::optional<QString> refs;
    std::optional<QList<AttachmentInfo>> attachments;
    std::optional<QString> classifiedBy;
};
