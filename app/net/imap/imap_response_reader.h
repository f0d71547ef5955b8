#pragma once
#include "core/export.h"
#include "net/imap/imap_parser.h"

#include <qcoro/qcorotask.h>

namespace net {
class Connection;
}

namespace imap {

// Reads one whole response from the connection as the bytes arrive: a line, the literal it
// announces (refused from its announcement when over limits.maxLiteral), the rest of the line,
// and so on. Line pieces together stay within limits.maxLine.
TOLVI_EXPORT QCoro::Task<RawResponse> readResponse(net::Connection &connection, Limits limits);

} // namespace imap
