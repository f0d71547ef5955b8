#pragma once
#include "core/export.h"
#include "core/json.h"
#include "import/outlook_types.h"
#include "model/outgoing.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// The limits of one exported message: the attachment bytes it may read (added up from the
// files' sizes before any is read) and the rebuilt message's size.
inline constexpr qint64 kMaxRebuiltMessage = 25'165'824; // 24 MiB

// A server folder of the target: a role and the names below that role's folder.
struct ServerFolderTarget {
    FolderRole role = FolderRole::other;
    QStringList path;
    Json toJson() const;
    bool operator==(const ServerFolderTarget &) const = default;
};

// The message id of an exported message: its Message-ID without brackets, lower-cased, or the
// stable id made of its contents.
TOLVI_EXPORT QString normalizedMessageId(const Json &message);
// "outlook.<sha-1 of sender, date, subject and the first 200 characters of the text>@tolvi-ice-aktarma".
TOLVI_EXPORT QString stableMessageId(const Json &message);
// The exported date, or none when it is missing, unreadable or Outlook's "no date" (year 4501).
TOLVI_EXPORT std::optional<QDateTime> exportedDate(const Json &message);
// The server folder of an Outlook folder: a role folder itself, or the path below the nearest
// role folder above it, or the whole path under "other".
TOLVI_EXPORT ServerFolderTarget serverFolderFor(const OutlookFolder &folder, const QList<OutlookFolder> &all);

// Thrown by buildRfc822 when the attachments' files together could not fit the size limit;
// nothing of them was read.
struct MessageTooLarge {};

// The exported message as an RFC 5322 message with MIME. Attachments are read from "att" in the
// export folder; a name that is not the export's own form ("m<n>-<i>-<name>"), a path that leaves
// att/, and anything that is not a regular file are passed over.
TOLVI_EXPORT QByteArray buildRfc822(const Json &message, const QString &exportFolder, const QString &id);
