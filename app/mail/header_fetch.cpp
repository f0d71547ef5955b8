#include "mail/header_fetch.h"

#include "net/net_error.h"

#include <QDebug>
#include <QSet>
#include <QStringList>
#include <optional>
#include <vector>

namespace {

// The answers of one FETCH, or its protocol failure; other failures pass.
struct Attempt {
    QList<imap::Message> messages;
    std::optional<net::Error> failure;
};

QCoro::Task<Attempt> attempt(imap::Client *client, QString set, bool byUid, QString items)
{
    Attempt result;
    try {
        QCoro::Task<QList<imap::Message>> task = byUid ? client->uidFetch(set, items) : client->fetch(set, items);
        result.messages = co_await std::move(task);
    } catch (const net::Error &e) {
        if (e.kind() != net::ErrorKind::protocol)
            throw;
        result.failure = e;
    }
    co_return result;
}

} // namespace

QString uidList(const QList<qint64> &uids)
{
    QStringList parts;
    parts.reserve(uids.size());
    for (qint64 uid : uids)
        parts << QString::number(uid);
    return parts.join(u',');
}

QCoro::Task<HeaderFetch> fetchHeaders(imap::Client *client, HeaderFetchRequest request)
{
    HeaderFetch out;
    Attempt whole = co_await attempt(client, request.set, request.byUid, request.items);
    if (!whole.failure) {
        out.messages = std::move(whole.messages);
        co_return out;
    }
    const net::Error first = *whole.failure;
    qDebug() << "sync: a header FETCH failed, asking again in parts:" << first.message();

    // Which messages the range names; the halving works on their UIDs.
    QList<qint64> uids;
    {
        const QString uidItem = QStringLiteral("(UID)");
        Attempt listed = co_await attempt(client, request.set, request.byUid, uidItem);
        if (listed.failure)
            throw first; // the server fails the range itself, not one of its messages
        QSet<qint64> seen;
        for (const imap::Message &m : listed.messages)
            if (m.uid && *m.uid > request.aboveUid && !seen.contains(*m.uid)) {
                seen.insert(*m.uid);
                uids << *m.uid;
            }
    }

    // A stack of UID lists, the left half asked first; a list whose failure is known is halved
    // without asking again.
    struct Pending {
        QList<qint64> uids;
        std::optional<net::Error> failure;
    };
    bool onlyRefusals = true;
    std::vector<Pending> work;
    // The failure of the whole range may have come from a message this list leaves out (an open
    // range names the newest stored one): a single message left is asked again.
    work.push_back({uids, uids.size() > 1 ? std::optional<net::Error>(first) : std::nullopt});
    while (!work.empty()) {
        Pending chunk = work.back();
        work.pop_back();
        if (chunk.uids.isEmpty())
            continue;
        const QString set = uidList(chunk.uids);
        if (!chunk.failure) {
            Attempt part = co_await attempt(client, set, true, request.items);
            if (!part.failure) {
                out.messages += part.messages;
                continue;
            }
            chunk.failure = part.failure;
        }
        if (chunk.uids.size() > 1) {
            const qsizetype half = chunk.uids.size() / 2;
            work.push_back({chunk.uids.mid(half), std::nullopt});
            work.push_back({chunk.uids.first(half), std::nullopt});
            continue;
        }
        Attempt minimal = co_await attempt(client, set, true, request.minimalItems);
        if (!minimal.failure) {
            qDebug() << "sync: UID" << set << "read without its body structure:" << chunk.failure->message();
            out.messages += minimal.messages;
            continue;
        }
        if (minimal.failure->refused() && !request.partialItems.isEmpty()) {
            Attempt partial = co_await attempt(client, set, true, request.partialItems);
            if (!partial.failure) {
                qDebug() << "sync: UID" << set << "too large, read in part:" << minimal.failure->message();
                out.messages += partial.messages;
                out.partial << chunk.uids.first();
                continue;
            }
        }
        onlyRefusals = onlyRefusals && chunk.failure->refused() && minimal.failure->refused();
        qDebug() << "sync: UID" << set << "cannot be read:" << minimal.failure->message();
        out.unreadable << chunk.uids.first();
    }
    if (out.messages.isEmpty() && !out.unreadable.isEmpty() && !onlyRefusals)
        throw first;
    co_return out;
}
