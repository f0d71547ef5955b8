#include "net/imap/imap_response_reader.h"

#include "net/connection.h"
#include "net/net_error.h"

namespace imap {

namespace {

// The next line piece when it ends within room bytes; none when it is longer (nothing of it is
// read then).
QCoro::Task<std::optional<QByteArray>> lineWithin(net::Connection &connection, qint64 room)
{
    std::optional<QByteArray> line;
    try {
        QByteArray read = co_await connection.readLine(room);
        line = std::move(read);
    } catch (const net::Error &e) {
        if (e.kind() != net::ErrorKind::protocol)
            throw;
    }
    co_return line;
}

// The announced literal of a line piece, or the refusal of one over the limit.
std::optional<qint64> announcedLiteral(QByteArray &line, const Limits &limits, std::optional<net::Error> &refusal)
{
    try {
        return takeLiteralAnnouncement(line, limits);
    } catch (const net::Error &e) {
        refusal = e;
    }
    return std::nullopt;
}

} // namespace

QCoro::Task<RawResponse> readResponse(net::Connection &connection, Limits limits)
{
    RawResponse raw;
    qint64 lineBytes = 0;
    qint64 literalBytes = 0;
    // Past a refusal the sizes of literals are only bounded by what may be read past at all.
    Limits skipping = limits;
    skipping.maxLiteral = kMaxSkipped;
    for (;;) {
        std::optional<QByteArray> line;
        if (!raw.refusal && limits.maxLine - lineBytes > 0) {
            auto reading = lineWithin(connection, limits.maxLine - lineBytes);
            line = co_await std::move(reading);
            if (!line)
                raw.refusal = net::Error::refused(QStringLiteral("server response longer than %1 bytes").arg(limits.maxLine));
        } else if (!raw.refusal) {
            raw.refusal = net::Error::refused(QStringLiteral("server response longer than %1 bytes").arg(limits.maxLine));
        }
        QByteArray piece;
        if (line) {
            piece = std::move(*line);
        } else {
            // The line is read past; its end still says whether a literal follows.
            auto passing = connection.skipLine();
            net::Connection::SkippedLine skipped = co_await std::move(passing);
            if (raw.lines.isEmpty())
                raw.lines.append(skipped.head);
            piece = skipped.tail;
        }
        lineBytes += piece.size() + 2;
        std::optional<qint64> literal;
        if (!raw.refusal) {
            literal = announcedLiteral(piece, limits, raw.refusal);
            if (!raw.refusal)
                raw.lines.append(piece);
            else if (raw.lines.isEmpty())
                raw.lines.append(piece.left(net::Connection::kSkipKeep));
        }
        if (raw.refusal && !literal)
            literal = takeLiteralAnnouncement(piece, skipping);
        if (!literal)
            break;
        literalBytes += *literal;
        // A whole message and its header may come in one response; more is not a mail answer.
        if (!raw.refusal && literalBytes > 2 * limits.maxLiteral)
            raw.refusal = net::Error::refused(QStringLiteral("server response holds more than %1 bytes of literals")
                                                  .arg(2 * limits.maxLiteral));
        if (raw.refusal) {
            auto passing = connection.skip(*literal);
            co_await std::move(passing);
        } else {
            auto reading = connection.read(*literal);
            QByteArray bytes = co_await std::move(reading);
            raw.literals.append(std::move(bytes));
        }
    }
    if (raw.refusal)
        raw.literals.clear();
    co_return raw;
}

} // namespace imap
