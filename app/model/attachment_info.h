#pragma once
#include "core/export.h"
#include "core/json_fwd.h"

#include <QList>
#include <QString>

// The kind of picture shown for an attachment.
enum class AttachmentIcon { image, pdf, spreadsheet, document, archive, mail, file };

// A short stable key for the screens' icon set.
TOLVI_EXPORT QString attachmentIconName(AttachmentIcon icon);

// One attachment of a mail, an object of the JSON array stored in `mails.attachments`.
struct TOLVI_EXPORT AttachmentInfo {
    // Where to fetch it: the backend's part id, or for a local archive account the file's
    // path relative to the account's archive folder.
    QString part = QStringLiteral("");
    QString filename = QStringLiteral("ek");
    QString mime = QStringLiteral("application/octet-stream");
    qint64 size = 0;       // bytes
    bool isInline = false; // an inline part of the HTML body (JSON key "inline")
    QString cid = QStringLiteral(""); // Content-ID, resolves inline images

    // Missing or null keys take the defaults; texts of any JSON type become text.
    // Throws Failure for a value that is not an object or a size that is not a number.
    static AttachmentInfo fromJson(const Json &object);
    Json toJson() const;

    // '' for an empty list, else the JSON array of toJson objects.
    static QString encodeList(const QList<AttachmentInfo> &list);
    // Never fails: broken or foreign text reads as no attachments; array elements that are
    // not objects are skipped.
    static QList<AttachmentInfo> decodeList(const QString &text);

    QString sizeLabel() const;
    AttachmentIcon icon() const;
};
