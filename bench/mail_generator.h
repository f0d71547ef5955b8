#pragma once
// Raw RFC 5322 messages for the IMAP benchmarks: the same seed gives the same bytes on every
// machine. The mix follows a business mailbox: mostly short plain-text mail, a good share of
// HTML newsletters and replies (multipart/alternative), some mail with attachments of tens to
// hundreds of kilobytes and a few above the size up to which a sync fetches whole messages.
// Text is Turkish (UTF-8, encoded words in headers).

#include "mailbox_generator.h"

#include <QByteArray>
#include <QStringList>
#include <cstdint>

struct GeneratedMessage {
    QByteArray raw;    // CRLF line ends
    QStringList flags; // system flags for the server, e.g. "\\Seen"
};

class MailGenerator {
public:
    struct Stats {
        qint64 messages = 0;
        qint64 bytes = 0;
        qint64 html = 0;
        qint64 withAttachments = 0;
        qint64 large = 0; // above kLargeBytes
    };
    static constexpr qint64 kLargeBytes = 614'400;

    explicit MailGenerator(std::uint64_t seed = kMailboxSeed, qint64 firstDateMs = 1'717'200'000'000);

    // The next message; dates rise from one message to the next.
    GeneratedMessage next();
    // The date of the last message given (the first date before any).
    qint64 lastDateMs() const { return dateMs_; }
    const Stats &stats() const { return stats_; }

private:
    QString sentence(int words);
    QString paragraph();
    QByteArray base64Lines(qint64 bytes);
    QByteArray headers(const QString &subject, const QByteArray &contentType);

    BenchRandom random_;
    qint64 dateMs_;
    qint64 count_ = 0;
    Stats stats_;
};
