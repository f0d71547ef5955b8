#pragma once
#include "core/export.h"
#include "net/imap/imap_parser.h"

#include <qcoro/qcorotask.h>

namespace net {
class Connection;
}

namespace imap {

// Reads one whole response from the connection as the bytes arrive: a line, the literal it
// announces, the rest of the line, and so on. A response beyond the limits (its line pieces
// together over limits.maxLine, a literal over limits.maxLiteral, its literals together over
// twice that) is read on to its end without being kept, so the connection stays in step; the
// result then carries the refusal. Only a literal announced beyond kMaxSkipped, or a broken
// connection, fails the read itself.
inline constexpr qint64 kMaxSkipped = 4LL * 1024 * 1024 * 1024;
TOLVI_EXPORT QCoro::Task<RawResponse> readResponse(net::Connection &connection, Limits limits);

} // namespace imap
