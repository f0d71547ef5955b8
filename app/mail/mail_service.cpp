// MailService: construction, the secret, signing in to IMAP and SMTP, the account test.
#include "mail/mail_service.h"

#include "auth/oauth_exception.h"
#include "core/redact.h"
#include "mail/large_message.h"
#include "mail/mail_service_internal.h"
#include "platform/secure_store.h"
#include "store/app_db.h"

#include <QDebug>

namespace mail_service_internal {

namespace {

// Joins host and port for the error texts: "mail.example.org" and 993 give "mail.example.org:993".
QString where(const QString &host, qint64 port)
{
    return host + u':' + QString::number(port);
}

QString label(Protocol protocol)
{
    return protocol == Protocol::imap ? QStringLiteral("IMAP") : QStringLiteral("SMTP");
}

// Network, time-out and certificate failures read the same at sign-in and later.
std::optional<MailServiceException> transportFailure(Protocol protocol, const net::Error &error, const QString &host,
                                                     qint64 port)
{
    // The library's text ends up in a message shown to the user, so secrets are redacted before
    // either branch below can append it.
    const QString text = redactSecrets(error.message());
    // A certificate failure also has kind network, so it must be tested before the plain network
    // case. Otherwise it would read "ulaşılamadı", which the sync engine treats as transient and
    // worth retrying.
    if (error.kind() == net::ErrorKind::network && error.certificate())
        return MailServiceException(label(protocol) + QStringLiteral(" sunucusunun sertifikası doğrulanamadı (")
                                    + where(host, port) + QStringLiteral("): ") + text);
    if (error.kind() == net::ErrorKind::network)
        return MailServiceException(label(protocol) + QStringLiteral(" sunucusuna ulaşılamadı (") + where(host, port)
                                    + QStringLiteral("): ") + text);
    if (error.kind() == net::ErrorKind::timeout)
        return MailServiceException(label(protocol) + QStringLiteral(" sunucusu yanıt vermedi (") + where(host, port)
                                    + u')');
    // Not a transport problem: the caller chooses the wording, a failed login in
    // throwSignInFailure or a server error in serverFailure.
    return std::nullopt;
}

QString serverText(const net::Error &error)
{
    // Falls back to what() when the error carries no message, so that the text after the caller's
    // colon is not simply left out.
    return redactSecrets(error.message().isEmpty() ? QString::fromUtf8(error.what()) : error.message());
}

} // namespace

MailServiceException noEncryption(Protocol protocol, const QString &host, qint64 port, const QString &serverText)
{
    // For SMTP, "mail.example.org", 587 and an empty serverText, the whole result is "SMTP
    // sunucusu şifreli bağlantı (STARTTLS) sunmuyor (mail.example.org:587)"; a server answer would
    // follow after ": ".
    QString text = label(protocol) + QStringLiteral(" sunucusu şifreli bağlantı (STARTTLS) sunmuyor (") + where(host, port) + u')';
    if (!serverText.isEmpty())
        text += QStringLiteral(": ") + redactSecrets(serverText);
    return MailServiceException(text);
}

// Both paths throw, as the [[noreturn]] declaration promises. openImap and openSmtp rely on that:
// their catch blocks end with this call and have no client to return after it.
void throwSignInFailure(Protocol protocol, const net::Error &error, const QString &host, qint64 port)
{
    if (auto transport = transportFailure(protocol, error, host, port))
        throw *transport;
    // needsReconnect is false even for an OAuth account whose token the server refused; only
    // password() passes on a true value, taken from the OAuthException.
    throw MailAuthException(label(protocol) + QStringLiteral(" girişi başarısız: ") + serverText(error), false);
}

MailServiceException serverFailure(Protocol protocol, const net::Error &error, const QString &host, qint64 port)
{
    if (auto transport = transportFailure(protocol, error, host, port))
        return *transport;
    // The server reported nothing: its answer is beyond what this client reads.
    if (error.refused()) {
        // The detail goes to the debug log alone; the user gets the fixed text below.
        qDebug() << "refused server answer:" << redactSecrets(error.message());
        return MailServiceException(label(protocol)
                                    + QStringLiteral(" sunucusunun yanıtı bu uygulamanın sınırlarını aşıyor ya da "
                                                     "okunamıyor; yanıt işlenmedi"));
    }
    return MailServiceException(label(protocol) + QStringLiteral(" sunucusu hata bildirdi: ") + serverText(error));
}

// Takes the client by value, so the coroutine frame owns it and it outlives the Session whose
// destructor started this without waiting.
QCoro::Task<> closeSession(std::unique_ptr<imap::Client> client)
{
    try {
        co_await client->logout();
    } catch (...) {
        // The operation is over; a failing LOGOUT changes nothing.
    }
    // Placed after the try block so that the connection is dropped whether LOGOUT was answered or
    // failed.
    client->drop();
}

QCoro::Task<> closeSession(std::unique_ptr<smtp::Client> client)
{
    try {
        co_await client->quit();
    } catch (...) {
    }
    client->drop();
}

// The capability is passed by value because the coroutine may suspend; the client is only borrowed
// and must stay alive until the task ends.
QCoro::Task<bool> offers(imap::Client *client, QString capability)
{
    // A capability already known costs no round trip; the server is asked only when this lookup
    // fails.
    if (client->hasCapability(capability))
        co_return true;
    const QStringList list = co_await client->capability();
    for (const QString &c : list)
        if (c.compare(capability, Qt::CaseInsensitive) == 0)
            co_return true;
    // The client's own list is consulted once more, in case the request changed what it knows
    // although the returned list had no match.
    co_return client->hasCapability(capability);
}

} // namespace mail_service_internal

using namespace mail_service_internal;

namespace {

// STARTTLS on a plain connection. Asked for and not offered, or refused by the server, it would
// otherwise fail like a wrong password; the client is dropped before the failure is thrown.
template <typename Client>
QCoro::Task<> encrypt(Client *client, bool offered, Protocol protocol, QString host, qint64 port)
{
    if (!offered) {
        client->drop();
        // The empty text marks "not offered", as opposed to the refusal below, which passes on the
        // server's words.
        throw noEncryption(protocol, host, port, QString());
    }
    try {
        co_await client->startTls();
    } catch (const net::Error &e) {
        // Only a protocol error means the server answered and refused. A network or time-out error
        // goes on to the catch in openImap or openSmtp, which drops the client and words it as a
        // transport failure.
        if (e.kind() != net::ErrorKind::protocol)
            throw;
        // Dropped here because the MailServiceException thrown next is no net::Error, so the
        // caller's catch block, which would otherwise drop the client, does not run.
        client->drop();
        throw noEncryption(protocol, host, port, e.message());
    }
}

} // namespace

MailAuthException::MailAuthException(QString message, bool needsReconnect)
    : MailServiceException(std::move(message)), needsReconnect_(needsReconnect)
{
}

// Out of line so the type's identity lives in the library, and a catch in another module matches.
MailAuthException::~MailAuthException() = default;

// db, writer and store are kept as references and must outlive the service; only the options are
// owned.
MailService::MailService(AppDb &db, StoreWriter &writer, SecureStore &store, MailServiceOptions options)
    : db_(db), writer_(writer), store_(store), options_(std::move(options))
{
}

MailService::~MailService() = default;

QString tooLargeNote()
{
    return QStringLiteral("Bu ileti burada gösterilemeyecek kadar büyük.");
}

OAuthService &MailService::oauth()
{
    // The options are read once, at creation. The returned reference stays valid as long as the
    // service, since oauth_ is not reset here.
    if (!oauth_)
        oauth_ = std::make_unique<OAuthService>(db_, writer_, store_, options_.clock, options_.oauth);
    return *oauth_;
}

QCoro::Task<QString> MailService::password(Account account)
{
    if (account.auth == AuthType::google || account.auth == AuthType::microsoft) {
        // The failure is built inside the handler but thrown after it, so the OAuthException is
        // already finished with when the MailAuthException leaves. Exceptions of other types pass
        // through unchanged.
        std::optional<MailAuthException> failure;
        try {
            QString token = co_await oauth().accessToken(account);
            co_return token;
        } catch (const OAuthException &e) {
            // Same message, and the caller still learns whether a new sign-in is needed.
            failure.emplace(e.message(), e.needsReconnect());
        }
        throw *failure;
    }
    const QString key = account.secretKey();
    const std::optional<QString> stored = co_await store_.read(key);
    // An empty stored value counts as no password, so no sign-in is attempted with a blank secret.
    if (stored && !stored->isEmpty()) {
        QString secret = *stored;
        co_return secret;
    }
    throw MailAuthException(account.email + QStringLiteral(" için parola kayıtlı değil"), false);
}

QCoro::Task<std::unique_ptr<imap::Client>> MailService::openImap(Account account, QString secret,
                                                                  net::Timeouts timeouts, imap::Limits limits)
{
    const QString host = account.imapHost;
    const qint64 port = account.imapPort;
    std::unique_ptr<imap::Client> client;
    // One try block covers connecting, STARTTLS and the login, so a net::Error from any of these
    // steps gets the sign-in wording.
    try {
        // The flag is true only for Security::ssl, which encrypts from the first byte; a starttls
        // account connects in plain text and is upgraded below.
        client = co_await imap::Client::connect(host, quint16(port), account.imapSecurity == Security::ssl, timeouts,
                                                limits);
        // Must come before the login: the secret would otherwise cross the plain connection. If
        // the upgrade fails, encrypt() throws and the login is never reached.
        if (account.imapSecurity == Security::starttls) {
            const bool offered = co_await offers(client.get(), QStringLiteral("STARTTLS"));
            co_await encrypt(client.get(), offered, Protocol::imap, host, port);
        }
        // Any auth type other than password signs in with XOAUTH2, so secret must then be an
        // access token, as password() returns for such accounts.
        if (account.auth == AuthType::password)
            co_await client->login(account.username, secret);
        else
            co_await client->authenticateXOAuth2(account.username, secret);
    } catch (const net::Error &e) {
        // The client is still null when connect() itself failed; then there is nothing to drop.
        if (client)
            client->drop();
        throwSignInFailure(Protocol::imap, e, host, port);
    }
    co_return std::move(client);
}

QCoro::Task<std::unique_ptr<smtp::Client>> MailService::openSmtp(Account account, QString secret,
                                                                  net::Timeouts timeouts)
{
    const QString host = account.smtpHost;
    const qint64 port = account.smtpPort;
    std::unique_ptr<smtp::Client> client;
    try {
        client = co_await smtp::Client::connect(host, quint16(port), account.smtpSecurity == Security::ssl,
                                                account.domain(), timeouts);
        if (account.smtpSecurity == Security::starttls) {
            // Reads the extensions the client already holds, with no second request such as
            // offers() makes for IMAP.
            const bool offered = client->extensions().contains(QStringLiteral("STARTTLS"));
            co_await encrypt(client.get(), offered, Protocol::smtp, host, port);
        }
        if (account.auth == AuthType::password)
            co_await client->authLogin(account.username, secret);
        else
            co_await client->authXOAuth2(account.username, secret);
    } catch (const net::Error &e) {
        // As in openImap, a failed connect leaves no client; a failure at STARTTLS or sign-in
        // leaves one that must be dropped.
        if (client)
            client->drop();
        throwSignInFailure(Protocol::smtp, e, host, port);
    }
    co_return std::move(client);
}

QCoro::Task<> MailService::testAccount(Account account, QString secret, net::Timeouts timeouts)
{
    // Signing in is the whole test: the IMAP session is closed before SMTP is tried.
    {
        std::unique_ptr<imap::Client> opened = co_await openImap(account, secret, timeouts);
        // Exists only for its destructor: leaving the block starts the LOGOUT in the background,
        // so the SMTP sign-in does not wait for the server's goodbye.
        const ImapSession imap(std::move(opened));
    }
    // Reached only after IMAP accepted the account, so a failure from here on concerns the SMTP
    // settings or the SMTP login.
    std::unique_ptr<smtp::Client> opened = co_await openSmtp(account, secret, timeouts);
    // Named so that it lives to the end of the function, where its destructor sends QUIT in the
    // background; no mail is submitted.
    const SmtpSession smtp(std::move(opened));
}
