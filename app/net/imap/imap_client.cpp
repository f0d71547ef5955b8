#include "net/imap/imap_client.h"

#include "net/connection.h"
#include "net/imap/imap_parser.h"
#include "net/imap/imap_response_reader.h"
#include "net/imap/modified_utf7.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QObject>
#include <algorithm>
#include <chrono>
#include <coroutine>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>
#include <qcoro/qcorotimer.h>

namespace imap {

namespace {

// Arguments that go into a command line as they are (sequence sets, item lists) must not
// break the line.
void checkPlain(const QString &text, const char *what)
{
    if (text.isEmpty())
        throw net::Error::protocol(QStringLiteral("empty %1").arg(QLatin1String(what)));
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            throw net::Error::protocol(QStringLiteral("invalid character in %1").arg(QLatin1String(what)));
}

void checkFlag(const QString &flag)
{
    static const QString forbidden = QStringLiteral(" ()\"{%*]\\");
    if (flag.isEmpty())
        throw net::Error::protocol(QStringLiteral("empty flag"));
    for (qsizetype i = 0; i < flag.size(); ++i) {
        const QChar c = flag[i];
        const bool leadingBackslash = i == 0 && c == u'\\' && flag.size() > 1;
        if (c.unicode() <= 0x20 || c.unicode() > 0x7e || (!leadingBackslash && forbidden.contains(c)))
            throw net::Error::protocol(QStringLiteral("invalid flag \"%1\"").arg(flag.left(40)));
    }
}

// The SASL fields are separated by control characters; none may come from the input.
void checkSaslText(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            throw net::Error::protocol(QStringLiteral("invalid character in the user name or token"));
}

QByteArray quote(const QByteArray &bytes)
{
    QByteArray out;
    out.reserve(bytes.size() + 2);
    out += '"';
    for (const char c : bytes) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// A command as the pieces sent before and after each synchronising literal.
class CommandText {
public:
    explicit CommandText(QByteArray start) : current_(std::move(start)) {}

    CommandText &add(const QByteArray &text)
    {
        current_ += ' ';
        current_ += text;
        return *this;
    }

    CommandText &literal(const QByteArray &data, bool nonSynchronising)
    {
        current_ += ' ';
        current_ += '{' + QByteArray::number(data.size()) + (nonSynchronising ? "+}\r\n" : "}\r\n");
        if (nonSynchronising) {
            current_ += data;
        } else {
            pieces_.append(current_);
            current_ = data;
        }
        return *this;
    }

    QList<QByteArray> finish()
    {
        current_ += "\r\n";
        pieces_.append(current_);
        return pieces_;
    }

private:
    QByteArray current_;
    QList<QByteArray> pieces_;
};

// A long answer arrives faster than it is read: the responses already buffered are read in
// slices of this much time, with a turn of the event loop after each, so the window's loop
// never waits for a whole answer of thousands of messages.
constexpr qint64 kSliceMs = 4;

enum class OnContinuation {
    refuse,     // a "+" after the last piece is a protocol failure
    answerEmpty // SASL: a challenge after our response is answered with an empty line
};

// A command's turn to read: one command reads at a time, in the order they were sent.
struct ReadTurn {
    std::coroutine_handle<> waiter; // the command, suspended until its turn
    bool given = false;
};

// Suspends a command until passTurn resumes it. Resumed from a queued call of its own, not from
// a signal's slot: a slot whose awaiter went with the resumed coroutine's frame would still run.
struct TurnAwaiter {
    ReadTurn *turn;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { turn->waiter = handle; }
    void await_resume() const noexcept {}
};

// The UIDs a pipelined fetch asked for, as ranges ("*" as the largest).
std::vector<std::pair<qint64, qint64>> uidRanges(const QString &set)
{
    std::vector<std::pair<qint64, qint64>> ranges;
    const auto number = [](QStringView text) {
        return text == u"*" ? std::numeric_limits<qint64>::max() : text.toLongLong();
    };
    for (const QStringView part : QStringView(set).split(u',')) {
        const qsizetype colon = part.indexOf(u':');
        qint64 a = number(colon < 0 ? part : part.left(colon));
        qint64 b = colon < 0 ? a : number(part.mid(colon + 1));
        if (a > b)
            std::swap(a, b);
        ranges.emplace_back(a, b);
    }
    return ranges;
}

// A pipelined command on the wire. A server may run such commands at the same time (Dovecot
// runs fetches side by side), so their answers interleave: whoever reads passes each FETCH
// answer to the command that asked for its UID, and a tagged answer to the command it names.
struct Pipelined {
    QByteArray tag;
    std::vector<std::pair<qint64, qint64>> uids;
    std::function<void(Response &)> onUntagged;
    std::optional<Response> tagged; // read by another command before this one's turn

    bool asked(qint64 uid) const
    {
        return std::any_of(uids.cbegin(), uids.cend(), [uid](const auto &r) { return uid >= r.first && uid <= r.second; });
    }
};

} // namespace

struct Client::Impl {
    explicit Impl(net::Timeouts timeouts) : connection(timeouts) {}

    net::Connection connection;
    Limits limits;
    QStringList capabilities;
    int lastTag = 0;
    bool outOfStep = false; // bytes of an answer may still be buffered: no command may read them
    bool reading = false;   // a command holds the turn to read
    QObject turns;          // the context of the queued calls that give the turn
    std::deque<std::weak_ptr<ReadTurn>> waiting; // commands after it, in the order they were sent
    std::vector<std::shared_ptr<Pipelined>> pipelined; // sent and not yet answered, in that order

    // The pipelined command a response belongs to: the one its tag names, or for a FETCH
    // answer the first that asked for its UID.
    std::shared_ptr<Pipelined> ownerOf(const Response &r) const
    {
        for (const auto &p : pipelined) {
            if (r.kind == ResponseKind::tagged ? r.tag == p->tag
                                               : r.message && r.message->uid && p->asked(*r.message->uid))
                return p;
        }
        return nullptr;
    }

    void dropOutOfStep()
    {
        outOfStep = true;
        connection.abort();
    }

    // The turn goes to the next command still waiting for it. It is given on a later turn of
    // the event loop, so the command resumes outside the coroutine that passed it on.
    void passTurn()
    {
        while (!waiting.empty()) {
            const std::shared_ptr<ReadTurn> next = waiting.front().lock();
            waiting.pop_front();
            if (!next)
                continue; // given up while waiting (its frame dropped the connection)
            next->given = true;
            QMetaObject::invokeMethod(
                &turns, [weak = std::weak_ptr<ReadTurn>(next)] {
                    const auto turn = weak.lock();
                    if (!turn || !turn->waiter)
                        return;
                    const std::coroutine_handle<> waiter = std::exchange(turn->waiter, {});
                    waiter.resume();
                },
                Qt::QueuedConnection);
            return;
        }
        reading = false;
    }

    // Held by a command from before it is sent until its answer is read. A command that goes
    // away on the way (its task dropped) leaves its answer unread: the connection is dropped, and
    // the commands after it fail in their turn instead of reading that answer for their own.
    class TurnHold {
    public:
        explicit TurnHold(Impl &impl) : impl_(impl) {}
        ~TurnHold()
        {
            if (entry_)
                std::erase(impl_.pipelined, entry_);
            if (sent_ && !answered_)
                impl_.dropOutOfStep();
            if (holding_ || (turn_ && turn_->given))
                impl_.passTurn();
        }
        TurnHold(const TurnHold &) = delete;
        TurnHold &operator=(const TurnHold &) = delete;

        QCoro::Task<> take()
        {
            if (!impl_.reading) {
                impl_.reading = true;
                holding_ = true;
                co_return;
            }
            turn_ = std::make_shared<ReadTurn>();
            impl_.waiting.push_back(turn_);
            const auto turn = turn_;
            co_await TurnAwaiter{turn.get()};
            holding_ = true;
            turn_.reset();
        }
        void sent() { sent_ = true; }
        void answered() { answered_ = true; }
        // Registered as pipelined: its answers reach it whoever reads them.
        void pipeline(std::shared_ptr<Pipelined> entry)
        {
            entry_ = entry;
            impl_.pipelined.push_back(std::move(entry));
        }
        const std::shared_ptr<Pipelined> &entry() const { return entry_; }

    private:
        Impl &impl_;
        std::shared_ptr<Pipelined> entry_;
        std::shared_ptr<ReadTurn> turn_;
        bool holding_ = false;
        bool sent_ = false;
        bool answered_ = false;
    };

    bool has(const QString &name) const { return capabilities.contains(name, Qt::CaseInsensitive); }

    bool nonSynchronising(qsizetype size) const
    {
        return has(QStringLiteral("LITERAL+")) || (has(QStringLiteral("LITERAL-")) && size <= 4096);
    }

    void addAstring(CommandText &command, const QString &text) const
    {
        const QByteArray bytes = text.toUtf8();
        bool plain = bytes.size() <= 1000;
        for (const char c : bytes)
            if (uchar(c) < 0x20 || uchar(c) > 0x7e)
                plain = false;
        if (plain)
            command.add(quote(bytes));
        else
            command.literal(bytes, nonSynchronising(bytes.size()));
    }

    static QByteArray mailbox(const QString &path) { return quote(encodeMailboxName(path)); }

    void noteCapabilities(const Response &r)
    {
        if (!r.capabilities.isEmpty())
            capabilities = r.capabilities;
    }

    // Sends one command and reads until its tagged answer. Untagged responses go to onUntagged
    // (after the capability list has been noted); BYE ends the command as a network failure
    // unless byeExpected. A NO or BAD fails with the server's text.
    //
    // An untagged response we cannot read (beyond our limits of size or nesting, or off the
    // grammar) does not end the reading: it was read to its end, so the stream is still in step,
    // and the command is read to its tagged answer and then fails with the first such refusal,
    // leaving the connection usable for the next command. Anything that leaves the stream out of
    // step (a failed read, a foreign tag, an unasked continuation, a tagged answer beyond the
    // limits) drops the connection, so no later command can take the rest of this answer for its
    // own.
    //
    // Commands may be started while others still read (a pipelined UID FETCH, given the UIDs
    // it asks for): each is written at once and then reads in the order sent, and the answers
    // any command reads go to the pipelined command they belong to (Pipelined). A command that
    // failed in any way leaves the ones after it their answers; one that dropped the connection
    // fails them.
    QCoro::Task<Response> run(QList<QByteArray> pieces, std::function<void(Response &)> onUntagged = {},
                              OnContinuation onContinuation = OnContinuation::refuse, bool byeExpected = false,
                              std::optional<QString> pipelinedUids = std::nullopt)
    {
        const auto stepped = [this] {
            if (outOfStep)
                throw net::Error::network(QStringLiteral("sunucunun sırasız yanıtından sonra bağlantı kesildi"));
        };
        stepped();
        TurnHold hold(*this);
        const QByteArray tag = 'A' + QByteArray::number(++lastTag);
        const bool early = pipelinedUids && pieces.size() == 1 && onContinuation == OnContinuation::refuse;
        std::optional<Response> answer;
        if (early) {
            hold.pipeline(std::make_shared<Pipelined>(Pipelined{tag, uidRanges(*pipelinedUids), onUntagged, {}}));
            connection.write(tag + ' ' + pieces[0]);
            hold.sent();
            co_await hold.take();
            answer = std::move(hold.entry()->tagged);
        } else {
            co_await hold.take();
            stepped();
            connection.write(tag + ' ' + pieces[0]);
            hold.sent();
        }
        if (!answer)
            stepped();
        qsizetype next = 1;
        std::optional<net::Error> refusal;
        QElapsedTimer slice;
        slice.start();
        while (!answer) {
            if (slice.elapsed() >= kSliceMs) {
                auto turn = QCoro::sleepFor(std::chrono::milliseconds(0));
                co_await std::move(turn);
                slice.restart();
            }
            RawResponse raw;
            try {
                raw = co_await readResponse(connection, limits);
            } catch (...) {
                dropOutOfStep();
                throw;
            }
            if (raw.refusal) {
                // Read to its end and not kept: an untagged one is passed over like one we
                // cannot parse; a tagged answer or a continuation we did not read leaves the
                // command's outcome unknown.
                if (!raw.lines.first().startsWith("* ")) {
                    dropOutOfStep();
                    throw *raw.refusal;
                }
                if (!refusal)
                    refusal = raw.refusal;
                continue;
            }
            Response r;
            try {
                r = parseResponse(raw, limits);
            } catch (const net::Error &e) {
                if (!raw.lines.first().startsWith("* ")) {
                    dropOutOfStep();
                    throw;
                }
                if (!refusal)
                    refusal = e;
                continue;
            }
            if (r.kind == ResponseKind::continuation) {
                if (next < pieces.size()) {
                    connection.write(pieces[next++]);
                } else if (onContinuation == OnContinuation::answerEmpty) {
                    connection.write("\r\n");
                } else {
                    dropOutOfStep();
                    throw net::Error::protocol(QStringLiteral("unexpected continuation request from the server"));
                }
                continue;
            }
            noteCapabilities(r);
            if (r.kind == ResponseKind::untagged) {
                if (r.status == Status::bye && !byeExpected) {
                    dropOutOfStep();
                    throw net::Error::network(QStringLiteral("sunucu bağlantıyı kapattı: ") + r.text);
                }
                if (const auto owner = ownerOf(r); owner && owner->onUntagged)
                    owner->onUntagged(r);
                else if (!owner && onUntagged)
                    onUntagged(r);
                continue;
            }
            if (r.tag == tag) {
                answer = std::move(r);
                break;
            }
            if (const auto owner = ownerOf(r)) {
                owner->tagged = std::move(r);
                continue;
            }
            dropOutOfStep();
            throw net::Error::protocol(QStringLiteral("answer with an unknown tag from the server"));
        }
        hold.answered();
        if (answer->status != Status::ok)
            throw net::Error::protocol(answer->rest);
        if (refusal)
            throw *refusal;
        co_return std::move(*answer);
    }

    // After signing in the server may offer more; ask when its OK did not say.
    QCoro::Task<> afterSignIn(Response ok)
    {
        if (ok.capabilities.isEmpty()) {
            capabilities.clear();
            CommandText command("CAPABILITY");
            co_await run(command.finish());
        }
    }

    QCoro::Task<QList<Message>> fetch(QByteArray verb, QString set, QString items, bool pipelined = false)
    {
        checkPlain(set, "sequence set");
        checkPlain(items, "fetch items");
        QList<Message> messages;
        CommandText command(verb);
        command.add(set.toLatin1()).add(items.toLatin1());
        // Made before the co_await: GCC mishandles a temporary of ?: inside one.
        std::optional<QString> uids;
        if (pipelined)
            uids = set;
        QCoro::Task<Response> answered = run(command.finish(), [&messages](Response &r) {
            if (r.message)
                messages.append(std::move(*r.message));
        }, OnContinuation::refuse, false, std::move(uids));
        co_await std::move(answered);
        co_return messages;
    }

    QCoro::Task<> simple(CommandText command) { co_await run(command.finish()); }
};

Client::Client(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}

Client::~Client() = default;

QCoro::Task<std::unique_ptr<Client>> Client::connect(QString host, quint16 port, bool tls, net::Timeouts timeouts,
                                                     Limits limits)
{
    auto impl = std::make_unique<Impl>(timeouts);
    impl->limits = limits;
    std::unique_ptr<Client> client(new Client(std::move(impl)));
    net::Connection &connection = client->d->connection;
    QElapsedTimer clock;
    clock.start();
    co_await connection.open(host, port, tls);

    // The greeting belongs to the connect limit.
    const auto left = timeouts.connect - std::chrono::milliseconds(clock.elapsed());
    if (left.count() <= 0) {
        connection.abort();
        throw net::Error::timeout(QStringLiteral("no greeting from %1:%2").arg(host).arg(port));
    }
    connection.setIdleTimeout(std::min(left, timeouts.idle));
    RawResponse raw;
    try {
        raw = co_await readResponse(connection, limits);
    } catch (const net::Error &e) {
        if (e.kind() == net::ErrorKind::timeout) {
            connection.abort();
            throw net::Error::timeout(QStringLiteral("no greeting from %1:%2").arg(host).arg(port));
        }
        throw;
    }
    connection.setIdleTimeout(timeouts.idle);
    if (raw.refusal) {
        connection.abort();
        throw *raw.refusal;
    }
    const Response greeting = parseResponse(raw, limits);
    if (greeting.kind == ResponseKind::untagged && greeting.status == Status::bye) {
        connection.abort();
        throw net::Error::network(QStringLiteral("sunucu bağlantıyı kapattı: ") + greeting.text);
    }
    if (greeting.kind != ResponseKind::untagged
        || (greeting.status != Status::ok && greeting.status != Status::preauth)) {
        connection.abort();
        throw net::Error::protocol(QStringLiteral("unexpected greeting from the server"));
    }
    client->d->noteCapabilities(greeting);
    co_return client;
}

QCoro::Task<> Client::startTls()
{
    co_await d->run(CommandText("STARTTLS").finish());
    co_await d->connection.startTls();
    d->capabilities.clear();
}

QCoro::Task<> Client::login(QString user, QString password)
{
    CommandText command("LOGIN");
    d->addAstring(command, user);
    d->addAstring(command, password);
    const Response ok = co_await d->run(command.finish());
    co_await d->afterSignIn(ok);
}

QCoro::Task<> Client::authenticateXOAuth2(QString user, QString accessToken)
{
    checkSaslText(user);
    checkSaslText(accessToken);
    const QByteArray payload = "user=" + user.toUtf8() + "\x01" "auth=Bearer " + accessToken.toUtf8() + "\x01\x01";
    const QByteArray encoded = payload.toBase64();
    QList<QByteArray> pieces;
    if (d->has(QStringLiteral("SASL-IR")))
        pieces << "AUTHENTICATE XOAUTH2 " + encoded + "\r\n";
    else
        pieces << QByteArray("AUTHENTICATE XOAUTH2\r\n") << encoded + "\r\n";
    const Response ok = co_await d->run(pieces, {}, OnContinuation::answerEmpty);
    co_await d->afterSignIn(ok);
}

QCoro::Task<QStringList> Client::capability()
{
    d->capabilities.clear();
    co_await d->run(CommandText("CAPABILITY").finish());
    QStringList list = d->capabilities;
    co_return list;
}

bool Client::hasCapability(const QString &name) const { return d->has(name); }

QCoro::Task<QList<Mailbox>> Client::list(QString reference, QString pattern)
{
    QList<Mailbox> boxes;
    CommandText command("LIST");
    command.add(Impl::mailbox(reference)).add(Impl::mailbox(pattern));
    co_await d->run(command.finish(), [&boxes](Response &r) {
        if (r.keyword == "LIST" && r.mailbox)
            boxes.append(std::move(*r.mailbox));
    });
    co_return boxes;
}

QCoro::Task<Selected> Client::select(QString path, bool condstore)
{
    Selected selected;
    CommandText command("SELECT");
    command.add(Impl::mailbox(path));
    if (condstore)
        command.add("(CONDSTORE)");
    co_await d->run(command.finish(), [&selected](Response &r) {
        if (r.keyword == "EXISTS" && r.number)
            selected.exists = *r.number;
        if (r.uidValidity)
            selected.uidValidity = r.uidValidity;
        if (r.uidNext)
            selected.uidNext = r.uidNext;
        if (r.highestModseq)
            selected.highestModseq = r.highestModseq;
    });
    co_return selected;
}

QCoro::Task<QList<Message>> Client::fetch(QString sequenceSet, QString items)
{
    return d->fetch("FETCH", std::move(sequenceSet), std::move(items));
}

QCoro::Task<QList<Message>> Client::uidFetch(QString uidSet, QString items)
{
    return d->fetch("UID FETCH", std::move(uidSet), std::move(items));
}

QCoro::Task<QList<Message>> Client::uidFetchPipelined(QString uidSet, QString items)
{
    return d->fetch("UID FETCH", std::move(uidSet), std::move(items), true);
}

QCoro::Task<> Client::uidStore(QString uidSet, bool add, QStringList flags)
{
    checkPlain(uidSet, "UID set");
    for (const QString &f : flags)
        checkFlag(f);
    CommandText command("UID STORE");
    command.add(uidSet.toLatin1())
        .add(add ? "+FLAGS.SILENT" : "-FLAGS.SILENT")
        .add('(' + flags.join(u' ').toLatin1() + ')');
    co_await d->simple(std::move(command));
}

QCoro::Task<> Client::uidMove(QString uidSet, QString path)
{
    checkPlain(uidSet, "UID set");
    CommandText command("UID MOVE");
    command.add(uidSet.toLatin1()).add(Impl::mailbox(path));
    co_await d->simple(std::move(command));
}

QCoro::Task<> Client::uidCopy(QString uidSet, QString path)
{
    checkPlain(uidSet, "UID set");
    CommandText command("UID COPY");
    command.add(uidSet.toLatin1()).add(Impl::mailbox(path));
    co_await d->simple(std::move(command));
}

QCoro::Task<> Client::uidExpunge(QString uidSet)
{
    checkPlain(uidSet, "UID set");
    CommandText command("UID EXPUNGE");
    command.add(uidSet.toLatin1());
    co_await d->simple(std::move(command));
}

QCoro::Task<> Client::append(QString path, QByteArray message, QStringList flags)
{
    for (const QString &f : flags)
        checkFlag(f);
    CommandText command("APPEND");
    command.add(Impl::mailbox(path));
    if (!flags.isEmpty())
        command.add('(' + flags.join(u' ').toLatin1() + ')');
    command.literal(message, d->nonSynchronising(message.size()));
    co_await d->simple(std::move(command));
}

QCoro::Task<> Client::logout()
{
    bool bye = false;
    try {
        co_await d->run(CommandText("LOGOUT").finish(), [&bye](Response &r) {
            if (r.status == Status::bye)
                bye = true;
        }, OnContinuation::refuse, true);
    } catch (const net::Error &e) {
        // The server may close right after its BYE, before the tagged OK.
        if (!(bye && e.kind() == net::ErrorKind::network))
            throw;
    }
    d->connection.close();
}

void Client::drop() { d->connection.abort(); }


} // namespace imap
