#pragma once
#include "core/export.h"
#include "net/imap/imap_types.h"
#include "net/net_error.h"
#include "net/timeouts.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <qcoro/qcorotask.h>

namespace imap {

// One IMAP4rev1 connection on the event loop. Commands are coroutines; one started while another
// runs waits for it, except a pipelined fetch, which is sent at once and reads its answer after
// those sent before it; every failure is a net::Error, each command's its own. TLS is verified with
// the process's default configuration. Mailbox paths are given and returned decoded; the
// client encodes them to modified UTF-7 and quotes them (or sends a literal) itself.
class TOLVI_EXPORT Client {
public:
    // Connects (TLS from the start when tls is true), reads the greeting and keeps any
    // capabilities it carries. The whole connect is bounded by timeouts.connect.
    static QCoro::Task<std::unique_ptr<Client>> connect(QString host, quint16 port, bool tls,
                                                        net::Timeouts timeouts = {}, Limits limits = {});
    ~Client();
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    // STARTTLS on a plain connection; refuses (protocol) when the server sent anything after its
    // tagged OK before the handshake. Capabilities are forgotten afterwards.
    QCoro::Task<> startTls();
    QCoro::Task<> login(QString user, QString password);
    QCoro::Task<> authenticateXOAuth2(QString user, QString accessToken);
    // Asks the server; the list is also kept from greetings and tagged OK [CAPABILITY …].
    QCoro::Task<QStringList> capability();
    // Of the last known list, case-insensitive; asks nothing.
    bool hasCapability(const QString &name) const;

    QCoro::Task<QList<Mailbox>> list(QString reference = QString(), QString pattern = QStringLiteral("*"));
    // With condstore (a server that offers CONDSTORE), "SELECT <path> (CONDSTORE)", so the
    // answer carries HIGHESTMODSEQ.
    QCoro::Task<Selected> select(QString path, bool condstore = false);
    // items is sent as given, e.g. "(UID FLAGS RFC822.SIZE BODYSTRUCTURE BODY.PEEK[HEADER])".
    // Answers come back in the server's order; untagged FETCH without the asked items are kept too.
    QCoro::Task<QList<Message>> fetch(QString sequenceSet, QString items);
    QCoro::Task<QList<Message>> uidFetch(QString uidSet, QString items);
    // The same, sent at once even while commands before it still read their answers (the server
    // answers in order). The UIDs of the answers say which message each is. Every started
    // command must be awaited, or the connection is dropped when its task goes.
    QCoro::Task<QList<Message>> uidFetchPipelined(QString uidSet, QString items);
    // UID STORE <set> +FLAGS.SILENT (…) when add, else -FLAGS.SILENT (…).
    QCoro::Task<> uidStore(QString uidSet, bool add, QStringList flags);
    QCoro::Task<> uidMove(QString uidSet, QString path);
    QCoro::Task<> uidCopy(QString uidSet, QString path);
    QCoro::Task<> uidExpunge(QString uidSet);
    QCoro::Task<> append(QString path, QByteArray message, QStringList flags);
    QCoro::Task<> logout();
    // Closes the socket at once; never fails.
    void drop();

private:
    struct Impl;
    explicit Client(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

} // namespace imap
