#pragma once
// A deterministic synthetic mailbox for the benchmarks: the same seed gives the same mails
// on every machine (own generator, no standard distributions whose output varies by library).

#include "core/db.h"

#include <QList>
#include <QString>
#include <cstdint>

// One generated message with the header and body columns a backend stores.
struct SyntheticMail {
    qint64 uid = 0;
    QString messageId;
    QString inReplyTo;
    QString refs;
    QString replyTo;
    QString fromName;
    QString fromEmail;
    QString toList;
    QString ccList;
    QString subject;
    qint64 date = 0; // milliseconds since the epoch
    QString snippet;
    QString bodyText;
    QString attachments; // JSON array of AttachmentInfo, '' for none
    qint64 size = 0;
    bool seen = false;
    bool flagged = false;
    bool answered = false;
    bool bulk = false;

    // The row for AppDb::insertMail.
    ColumnValues columns(qint64 accountId, qint64 folderId) const;

    // The three texts the search index holds for this mail, before folding.
    QString headText() const;
    QString bodyIndexText() const;
    QString attIndexText() const;
};

// splitmix64: small, fast and gives the same numbers on every platform.
class BenchRandom {
public:
    explicit BenchRandom(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    // Uniform in [lo, hi].
    qint64 range(qint64 lo, qint64 hi);
    // True with the given chance in percent.
    bool chance(int percent) { return range(0, 99) < percent; }
    template <typename T, std::size_t N>
    const T &pick(const T (&items)[N])
    {
        return items[range(0, qint64(N) - 1)];
    }

private:
    std::uint64_t state_;
};

inline constexpr std::uint64_t kMailboxSeed = 0x70C1A1DEADBEEFULL;

// n mails with uids 1..n, newest last.
QList<SyntheticMail> generateMailbox(int n, std::uint64_t seed = kMailboxSeed);
