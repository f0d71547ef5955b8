/*
 * Speaks the client side of SMTP over one connection, sending a command and reading its reply
 * before the next. Connecting reads the greeting and sends EHLO; encryption and login may follow,
 * then any number of mails, and finally quit or drop. The extensions the server announced are kept
 * beside the connection, and sending a mail consults them for its MAIL FROM parameters. An
 * unexpected reply is thrown as a net::Error with the server's code and text.
 */
#include "net/smtp/smtp_client.h"

#include "net/connection.h"
#include "net/mail_address.h"

namespace smtp {

namespace {

// Reply lines are at most 512 octets by RFC 5321; some servers send longer EHLO lines.
constexpr qint64 kMaxReplyLine = 8192;
// With the line limit this bounds one reply to 512 × 8192 bytes, 4 MiB, so a server that never
// ends its reply cannot fill the memory.
constexpr int kMaxReplyLines = 512;
constexpr qint64 kSlowUploadBytesPerSecond = 64 * 1024;

// One whole reply; its lines share a single code, which readReply enforces.
struct Reply {
    int code = 0;
    QStringList lines; // texts after the code and its separator
    QString text() const { return (QString::number(code) + u' ' + lines.join(u' ')).trimmed(); }
};

// A CR or LF inside a value would end the command line early and start a second command, so values
// are checked with this before they go into one.
bool hasControlOrBlank(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u <= 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0) || u == 0x2028 || u == 0x2029 || c.isSpace())
            return true;
    }
    return false;
}

// The control check is needed beside the address pattern, which excludes white space but not other
// control characters such as U+0001.
bool validEnvelopeAddress(const QString &address)
{
    if (address.isEmpty() || hasControlOrBlank(address) || address.contains(u'<') || address.contains(u'>'))
        return false;
    return net::plausibleMailAddress(address);
}

// A text safe to put into a failure message: no control characters.
QString printable(const QString &text)
{
    QString out = text.left(200);
    for (QChar &c : out) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u'?';
    }
    return out;
}

bool isAscii(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

bool has8bit(const QByteArray &data)
{
    for (const char c : data) {
        if (uchar(c) >= 0x80)
            return true;
    }
    return false;
}

// The DATA payload: every line end CRLF (bare CR and bare LF included), a "." doubled at the
// start of each line, a final CRLF, then the terminating ".".
QByteArray dataPayload(const QByteArray &message)
{
    QByteArray out;
    out.reserve(message.size() + message.size() / 64 + 8);
    // True at the start, so a "." that opens the message is doubled too. "a\n.b" becomes
    // "a\r\n..b\r\n.\r\n".
    bool lineStart = true;
    const qsizetype n = message.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = message[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < n && message[i + 1] == '\n')
                ++i;
            out += "\r\n";
            lineStart = true;
            continue;
        }
        if (lineStart && c == '.')
            out += '.';
        out += c;
        lineStart = false;
    }
    // Adds the last line end only when the message lacks one; otherwise an empty line would be
    // appended. An empty message gives just ".\r\n".
    if (!lineStart)
        out += "\r\n";
    out += ".\r\n";
    return out;
}

} // namespace

struct Client::Impl {
    explicit Impl(net::Timeouts timeouts) : connection(timeouts) {}

    net::Connection connection;
    // Kept because EHLO is sent a second time after STARTTLS.
    QString ehloDomain;
    // The first word of each line in extensionLines, e.g. "AUTH".
    QStringList extensions;
    QStringList extensionLines; // upper-cased, e.g. "AUTH LOGIN PLAIN XOAUTH2"

    // Collects lines until one has a space after its code or nothing at all: "250-SIZE" goes on,
    // "250 OK" and a bare "250" end the reply. It must take the whole reply, or the next command
    // would read the remaining lines as its own answer.
    QCoro::Task<Reply> readReply()
    {
        Reply reply;
        for (int count = 0;; ++count) {
            if (count >= kMaxReplyLines)
                throw net::Error::protocol(QStringLiteral("SMTP reply with too many lines"));
            const QByteArray line = co_await connection.readLine(kMaxReplyLine);
            bool ok = false;
            const int code = line.left(3).toInt(&ok);
            // The length is tested before line[3] is read, and codes outside 200 to 599 are
            // refused.
            if (line.size() < 3 || !ok || code < 200 || code > 599 || (line.size() > 3 && line[3] != ' ' && line[3] != '-'))
                throw net::Error::protocol(QStringLiteral("malformed SMTP reply: ") + printable(QString::fromUtf8(line)));
            if (count > 0 && code != reply.code)
                throw net::Error::protocol(QStringLiteral("SMTP reply codes differ within one reply"));
            reply.code = code;
            reply.lines.append(QString::fromUtf8(line.mid(4)));
            if (line.size() == 3 || line[3] == ' ')
                break;
        }
        Reply out = reply;
        co_return out;
    }

    // Reads a reply and fails (protocol, "<code> <text>") unless its code is the expected one.
    QCoro::Task<Reply> expect(int wanted)
    {
        Reply reply = co_await readReply();
        // 251 is accepted for 250: a server gives it for a recipient whose mail it will forward,
        // which is a success as well.
        if (reply.code != wanted && !(wanted == 250 && reply.code == 251))
            throw net::Error::protocol(reply.text());
        co_return reply;
    }

    // Takes the line without its line end. The parameter is held by value, so a temporary from the
    // caller lives on while the coroutine waits.
    QCoro::Task<Reply> command(QByteArray line, int wanted)
    {
        connection.write(line + "\r\n");
        Reply reply = co_await expect(wanted);
        co_return reply;
    }

    QCoro::Task<> ehlo()
    {
        // Cleared first, so that what was announced before TLS does not outlast the switch, and a
        // failed or HELO greeting leaves no extensions.
        extensions.clear();
        extensionLines.clear();
        connection.write("EHLO " + ehloDomain.toUtf8() + "\r\n");
        Reply reply = co_await readReply();
        if (reply.code == 500 || reply.code == 502) {
            // A server from before ESMTP: HELO, and no extensions.
            co_await command("HELO " + ehloDomain.toUtf8(), 250);
            co_return;
        }
        if (reply.code != 250)
            throw net::Error::protocol(reply.text());
        // Starts at 1, because the first line holds the server's greeting and not an extension.
        for (qsizetype i = 1; i < reply.lines.size(); ++i) {
            const QString line = reply.lines[i].trimmed().toUpper();
            if (line.isEmpty())
                continue;
            extensionLines.append(line);
            extensions.append(line.section(u' ', 0, 0));
        }
    }

    // Compares exactly against upper-cased words, so the keyword must be given in upper case.
    bool supports(const QString &keyword) const { return extensions.contains(keyword); }
};

Client::Client(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
// Defined here, where Impl is complete, as the unique_ptr needs that to delete it.
Client::~Client() = default;

QCoro::Task<std::unique_ptr<Client>> Client::connect(QString host, quint16 port, bool tls, QString ehloDomain,
                                                     net::Timeouts timeouts)
{
    QString domain = ehloDomain.trimmed();
    if (domain.isEmpty())
        domain = QStringLiteral("localhost");
    if (hasControlOrBlank(domain) || domain.contains(u'<') || domain.contains(u'>'))
        throw net::Error::protocol(QStringLiteral("invalid EHLO name: ") + printable(domain));
    // Owned by the coroutine until the client takes it, so a failure in any step below also
    // destroys the connection.
    auto impl = std::make_unique<Impl>(timeouts);
    impl->ehloDomain = domain;
    co_await impl->connection.open(host, port, tls);
    // The server speaks first: its 220 greeting has to be read before EHLO is sent, or it would be
    // taken for the reply to EHLO.
    co_await impl->expect(220);
    co_await impl->ehlo();
    std::unique_ptr<Client> client(new Client(std::move(impl)));
    co_return client;
}

QCoro::Task<> Client::startTls()
{
    if (d->connection.isEncrypted())
        throw net::Error::protocol(QStringLiteral("the connection is already encrypted"));
    co_await d->command("STARTTLS", 220);
    co_await d->connection.startTls();
    // The handshake starts only after the server's 220, and EHLO follows it because a server may
    // offer other extensions once encrypted, often AUTH.
    co_await d->ehlo();
}

// Each 334 asks for the next value, sent in base64: first the user name, then the password. 235
// reports success.
QCoro::Task<> Client::authLogin(QString user, QString password)
{
    co_await d->command("AUTH LOGIN", 334);
    co_await d->command(user.toUtf8().toBase64(), 334);
    co_await d->command(password.toUtf8().toBase64(), 235);
}

QCoro::Task<> Client::authXOAuth2(QString user, QString accessToken)
{
    // The fields are separated by ^A: one inside a value would forge another field.
    if (user.contains(u'\x01') || accessToken.contains(u'\x01') || hasControlOrBlank(accessToken) ||
        hasControlOrBlank(user))
        throw net::Error::protocol(QStringLiteral("user name or access token with control characters"));
    // The literal is split after "\x01" because a hex escape takes every hex digit that follows,
    // and the "a" of "auth" is one.
    const QByteArray initial = "user=" + user.toUtf8() + "\x01" "auth=Bearer " + accessToken.toUtf8() + "\x01\x01";
    d->connection.write("AUTH XOAUTH2 " + initial.toBase64() + "\r\n");
    const Reply reply = co_await d->readReply();
    if (reply.code == 235)
        co_return;
    if (reply.code == 334) {
        // The challenge carries the error details; an empty line asks for the final reply.
        d->connection.write("\r\n");
        const Reply last = co_await d->readReply();
        if (last.code == 235)
            co_return;
        throw net::Error::protocol(last.text());
    }
    throw net::Error::protocol(reply.text());
}

// Remains a net::Error of the protocol kind, so handlers for that type catch it too, while the
// recipient tells which address was refused.
RecipientRefused::RecipientRefused(QString recipient, QString serverText)
    : net::Error(net::ErrorKind::protocol, std::move(serverText)), recipient_(std::move(recipient))
{
}

QCoro::Task<> Client::sendMail(QString from, QStringList recipients, QByteArray message, std::function<void()> beforeFinalDot)
{
    // Everything is checked before the first command of the transaction.
    if (!validEnvelopeAddress(from))
        throw net::Error::protocol(QStringLiteral("invalid envelope sender: ") + printable(from));
    if (recipients.isEmpty())
        throw net::Error::protocol(QStringLiteral("no recipients"));
    // One address outside ASCII, sender or recipient, is enough to ask for SMTPUTF8.
    bool utf8Addresses = !isAscii(from);
    for (const QString &recipient : recipients) {
        if (!validEnvelopeAddress(recipient))
            throw net::Error::protocol(QStringLiteral("invalid envelope recipient: ") + printable(recipient));
        utf8Addresses = utf8Addresses || !isAscii(recipient);
    }

    // A failure is stored here and handled after the catch block, since co_await is not allowed
    // inside a handler.
    std::exception_ptr failure;
    QByteArray mailFrom = "MAIL FROM:<" + from.toUtf8() + '>';
    if (has8bit(message) && d->supports(QStringLiteral("8BITMIME")))
        mailFrom += " BODY=8BITMIME";
    if (utf8Addresses && d->supports(QStringLiteral("SMTPUTF8")))
        mailFrom += " SMTPUTF8";
    // Outside the try: when the server refuses the sender no transaction has begun, so there is
    // nothing for RSET to end.
    co_await d->command(mailFrom, 250);
    try {
        for (const QString &recipient : recipients) {
            try {
                co_await d->command("RCPT TO:<" + recipient.toUtf8() + '>', 250);
            } catch (const net::Error &e) {
                if (e.kind() != net::ErrorKind::protocol || e.refused())
                    throw;
                // One refused recipient stops the whole mail before DATA, so the others do not
                // receive it either.
                throw RecipientRefused(recipient, e.message());
            }
        }
        co_await d->command("DATA", 354);
    } catch (const net::Error &e) {
        if (e.kind() != net::ErrorKind::protocol)
            throw;
        // Keeps the exception's real type, so a RecipientRefused reaches the caller as such after
        // the RSET.
        failure = std::current_exception();
    }
    if (failure) {
        // The server refused part of the transaction: RSET ends it, so the connection can send
        // the next message. Its own failure does not replace the refusal.
        try {
            co_await d->command("RSET", 250);
        } catch (...) {
        }
        std::rethrow_exception(failure);
    }
    const QByteArray payload = dataPayload(message);
    // Called once the server has accepted DATA and before any of the content is written. A failure
    // before this point means the message was not sent; after it, a broken connection leaves open
    // whether the server took the mail.
    if (beforeFinalDot)
        beforeFinalDot();
    d->connection.write(payload);
    // The idle limit counts from the last byte received, and nothing arrives while a large message
    // is still uploading: the final reply gets the extra time an upload at a slow line would take.
    const std::chrono::milliseconds idle = d->connection.idleTimeout();
    // The allowance grows with the payload: 10 MiB at 64 KiB per second adds 160 seconds to the
    // limit.
    d->connection.setIdleTimeout(idle + std::chrono::milliseconds(payload.size() * 1000 / kSlowUploadBytesPerSecond));
    try {
        co_await d->expect(250);
    } catch (...) {
        failure = std::current_exception();
    }
    // Put back on success and failure alike, before the rethrow, so later commands wait only the
    // usual time.
    d->connection.setIdleTimeout(idle);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> Client::quit()
{
    std::exception_ptr failure;
    try {
        co_await d->command("QUIT", 221);
    } catch (...) {
        failure = std::current_exception();
    }
    // The connection is closed even when QUIT fails; only then is the failure passed on.
    d->connection.close();
    if (failure)
        std::rethrow_exception(failure);
}

// Ends the connection at once, without QUIT or waiting for a reply.
void Client::drop() { d->connection.abort(); }

QStringList Client::extensions() const { return d->extensions; }

} // namespace smtp
