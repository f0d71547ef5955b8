#pragma once
#include "core/export.h"
#include "model/account.h"
#include "model/mail_item.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

struct TOLVI_EXPORT OutgoingAttachment {
    QString filename = QStringLiteral("");
    QString mime = QStringLiteral("");
    QByteArray data; // the file's bytes
};

// A mail to send, built by the composer and handed to a backend.
struct TOLVI_EXPORT Outgoing {
    Account account; // the sender
    // Address lists as one text each: addresses separated by commas or semicolons, each bare
    // or with a display name before it in angle brackets.
    QString to = QStringLiteral("");
    QString cc = QStringLiteral("");
    QString bcc = QStringLiteral("");
    QString subject = QStringLiteral("");
    QString text = QStringLiteral(""); // plain body
    QString html = QStringLiteral(""); // HTML body; '' for a plain mail
    QList<OutgoingAttachment> attachments;
    std::optional<MailItem> source; // the mail answered or forwarded
    bool forward = false;           // the source is forwarded rather than answered
    // Runs once when the whole message is about to reach the server (before the SMTP final dot,
    // before the service's request): from then on the mail may have gone out.
    std::function<void()> mayHaveGone;

    // The sum of the byte lengths of all attachments' data.
    qint64 attachmentBytes() const;
};
