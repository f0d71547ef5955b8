#pragma once
#include "core/export.h"

#include <QByteArray>
#include <QString>

// Mailbox names on the wire are modified UTF-7: printable ASCII as is, "&" as "&-", everything
// else as UTF-16 in a base64 run "&…-" whose alphabet has "," for "/".
namespace imap {

TOLVI_EXPORT QByteArray encodeMailboxName(const QString &name);
// Lenient: a broken base64 run stays as it was sent, and 8-bit bytes (servers that send raw
// UTF-8) are read as UTF-8.
TOLVI_EXPORT QString decodeMailboxName(const QByteArray &wire);

} // namespace imap
