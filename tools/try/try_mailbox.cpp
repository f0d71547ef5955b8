#include "try_mailbox.h"

#include "mail_generator.h"
#include "mailbox_generator.h"
#include "support/dovecot_server.h"

#include <QDateTime>
#include <QHash>

namespace {

struct Share {
    const char *folder;
    int percent;
};

// Where mail goes: most to the inbox, the rest to the sent and archived mail and to folders of
// the user's own, nested ones among them.
const Share kShares[] = {
    {"INBOX", 50},    {"Sent", 12},         {"Archive", 12},  {"Müşteriler", 10},
    {"Projeler/2026", 8}, {"Projeler/Teklifler", 4}, {"Faturalar", 4},
};

QString folderFor(BenchRandom &random)
{
    qint64 roll = random.range(0, 99);
    for (const Share &share : kShares) {
        if (roll < share.percent)
            return QString::fromUtf8(share.folder);
        roll -= share.percent;
    }
    return QStringLiteral("INBOX");
}

} // namespace

QStringList tryFolders()
{
    QStringList folders;
    for (const Share &share : kShares)
        folders.append(QString::fromUtf8(share.folder));
    return folders;
}

QList<TryMail> tryMailbox(int count, qint64 nowMs, std::uint64_t seed)
{
    // The generator's dates rise by a random step from its first date; a first pass with the same
    // seed gives the span, so the second one can start that far before now.
    constexpr qint64 kOrigin = 0;
    constexpr qint64 kLastMailAgoMs = 20 * 60'000;
    qint64 spanMs = 0;
    {
        MailGenerator dry(seed, kOrigin);
        for (int i = 0; i < count; ++i)
            dry.next();
        spanMs = dry.lastDateMs() - kOrigin;
    }
    MailGenerator generator(seed, nowMs - kLastMailAgoMs - spanMs);
    BenchRandom random(seed ^ 0xF01DE125ULL);
    QList<TryMail> mails;
    mails.reserve(count);
    for (int i = 0; i < count; ++i) {
        GeneratedMessage m = generator.next();
        QString folder = folderFor(random);
        // The newest few arrived unread in the inbox.
        if (i >= count - 6) {
            folder = QStringLiteral("INBOX");
            m.flags.removeAll(QStringLiteral("\\Seen"));
        }
        if (folder == QLatin1String("Sent") && !m.flags.contains(QStringLiteral("\\Seen")))
            m.flags.append(QStringLiteral("\\Seen"));
        mails.append({std::move(folder), std::move(m.raw), std::move(m.flags)});
    }
    return mails;
}

bool fillTryMailbox(DovecotServer &server, int count)
{
    for (const QString &folder : tryFolders())
        if (!server.createMailbox(folder))
            return false;
    QHash<QString, QList<DovecotServer::Delivery>> byFolder;
    for (TryMail &mail : tryMailbox(count, QDateTime::currentMSecsSinceEpoch()))
        byFolder[mail.folder].append({std::move(mail.raw), std::move(mail.flags)});
    for (auto it = byFolder.cbegin(); it != byFolder.cend(); ++it)
        if (!server.deliverMany(it.key(), it.value()))
            return false;
    return true;
}
