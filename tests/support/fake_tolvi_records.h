#pragma once
#include "core/json.h"
#include "support/fake_tolvi_service.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

// The mailbox model of FakeTolviService: what tests put in and read back.
struct FakeTolviService::Message {
    qint64 uid = 0;               // 0: the folder's next UID is taken
    Json fields = Json::object(); // further keys of the message object: message_id, in_reply_to, from,
                                  // to, cc, reply_to, references, subject, date, preview, size,
                                  // has_attachments, is_bulk (given keys win over the derived ones)
    QString text;
    QString html;
    QStringList flags;            // "\Seen", "\Flagged", "\Answered"
    QList<Attachment> attachments;
    qint64 modseq = 0;            // set by the service

    // A message with subject, sender address, text and an ISO date.
    static Message simple(const QString &subject, const QString &fromEmail = QStringLiteral("ali@ornek.com"),
                          const QString &text = QStringLiteral("Merhaba"),
                          const QString &date = QStringLiteral("2024-03-01T10:00:00Z"));
};

struct FakeTolviService::Folder {
    QString path;
    QString name;
    std::optional<QString> role; // a role name or none (sent as null)
    qint64 uidValidity = 1;
    qint64 nextUid = 1;
    QMap<qint64, Message> messages; // by UID
};
