#pragma once
// A deterministic synthetic mailbox for the benchmarks: the same seed gives the same mails
// on every machine (own generator, no standard distributions whose output varies by library).

#include "model/account.h"
#include "store/db.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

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

// What kind of mailbox to make. The defaults give the mailbox of the insert scenarios.
struct MailboxShape {
    int people = 240;           // distinct correspondents
    bool skewedSenders = false; // a few people send most mail, as in a real mailbox
    qint64 maxGapMinutes = 300; // mails lie 1..max minutes apart
    // Size of a long-tail vocabulary (0: none). Real mail has a few very common words and
    // very many rare ones; without a tail every word is in almost every mail, which makes
    // every search match most of the mailbox.
    int tailWords = 0;
};

// The long-tail vocabulary of a seed: pronounceable made-up Turkish-like words.
QStringList tailVocabulary(int count, std::uint64_t seed = kMailboxSeed);

// The mails one at a time, uids 1..n, oldest first, so a large mailbox never has to be held
// in memory at once.
class MailboxStream {
public:
    MailboxStream(int n, std::uint64_t seed = kMailboxSeed, const MailboxShape &shape = {});
    ~MailboxStream();
    MailboxStream(const MailboxStream &) = delete;
    MailboxStream &operator=(const MailboxStream &) = delete;

    bool atEnd() const;
    SyntheticMail next();

private:
    class Builder;
    std::unique_ptr<Builder> builder_;
};

class AppDb;

// The one IMAP account the store benchmarks fill, stored with its inbox; the account with its id.
struct BenchAccount {
    Account account;
    qint64 inboxId = 0;
};
BenchAccount addBenchAccount(AppDb &db);

// n mails with uids 1..n, newest last.
QList<SyntheticMail> generateMailbox(int n, std::uint64_t seed = kMailboxSeed);

class AppDb;

// A synthetic mailbox written into a store the way the backends leave it: a live IMAP
// account, an account on our service and a local archive whose mails partly repeat the live
// account's Message-IDs; every folder role plus custom folders; classification, flags,
// attachments, contacts and a company directory. Senders are skewed (a few write most).
struct StoredMailbox {
    qint64 liveAccount = 0;
    qint64 serviceAccount = 0;
    qint64 archiveAccount = 0;
    qint64 liveInbox = 0;
    qint64 mails = 0;
    qint64 archiveDuplicates = 0;
    QString rareWord;      // occurs in three mails only
    QString twoTermSearch; // two prefixes of words of middling frequency
    qint64 threadMail = 0; // the newest reply of the live inbox
};

// Fills an empty store with n mails.
StoredMailbox storeMailbox(AppDb &db, int n, std::uint64_t seed = kMailboxSeed);
// The same facts of a store filled earlier (ids and the rare word), read back from it.
StoredMailbox describeStoredMailbox(AppDb &db, std::uint64_t seed = kMailboxSeed);
