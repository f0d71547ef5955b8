#pragma once
// The mailbox of the try-out account: a few hundred generated Turkish mails (with attachments)
// spread over the standard folders and a few of the user's own, dated over the last weeks.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

class DovecotServer;

struct TryMail {
    QString folder;
    QByteArray raw;
    QStringList flags;
};

inline constexpr std::uint64_t kTrySeed = 0x7E57'C0DE'2026ULL;

// The folders the mails go to, INBOX first.
QStringList tryFolders();

// count mails, oldest first, the newest dated shortly before nowMs. The same seed gives the same
// mails and folders; only the dates follow nowMs.
QList<TryMail> tryMailbox(int count, qint64 nowMs, std::uint64_t seed = kTrySeed);

// Makes the folders on server and delivers count mails of the mailbox into them, dated up to now.
bool fillTryMailbox(DovecotServer &server, int count);
