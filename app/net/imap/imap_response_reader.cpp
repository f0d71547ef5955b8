#include "net/imap/imap_response_reader.h"

#include "net/connection.h"
#include "net/net_error.h"

namespace imap {

QCoro::Task<RawResponse> readResponse(net::Connection &connection, Limits limits)
{
    RawResponse raw;
    qint64 lineBytes = 0;
    qint64 literalBytes = 0;
    for (;;) {
        const qint64 room = limits.maxLine - lineBytes;
        if (room <= 0)
            throw net::Error::refused(QStringLiteral("server response longer than %1 bytes").arg(limits.maxLine));
        QByteArray line;
        try {
            line = co_await connection.readLine(room);
        } catch (const net::Error &e) {
            // A line beyond the limit is our refusal, not the server's report.
            if (e.kind() == net::ErrorKind::protocol)
                throw net::Error::refused(e.message());
            throw;
        }
        lineBytes += line.size() + 2;
        const auto literal = takeLiteralAnnouncement(line, limits);
        raw.lines.append(line);
        if (!literal)
            break;
        literalBytes += *literal;
        // A whole message and its header may come in one response; more is not a mail answer.
        if (literalBytes > 2 * limits.maxLiteral)
            throw net::Error::refused(QStringLiteral("server response holds more than %1 bytes of literals")
                                           .arg(2 * limits.maxLiteral));
        raw.literals.append(co_await connection.read(*literal));
    }
    co_return raw;
}

} // namespace imap
