#pragma once
// Shared by the translation units of MailService; not part of the library's interface.
#include "core/async.h"
#include "mail/mail_service_exception.h"
#include "net/imap/imap_client.h"
#include "net/net_error.h"
#include "net/smtp/smtp_client.h"

#include <QString>
#include <memory>
#include <qcoro/qcorotask.h>

namespace mail_service_internal {

enum class Protocol { imap, smtp };

// Throws the failure of a sign-in (connect, STARTTLS, LOGIN/AUTH) as the user reads it: a
// transport failure as such, a refused login as MailAuthException.
[[noreturn]] void throwSignInFailure(Protocol protocol, const net::Error &error, const QString &host, qint64 port);
// STARTTLS asked for and not offered (serverText empty) or refused by the server: the
// connection would not be encrypted, which is no wrong password.
MailServiceException noEncryption(Protocol protocol, const QString &host, qint64 port, const QString &serverText);
// A failure after sign-in. Network and time-out texts say "ulaşılamadı" / "yanıt vermedi", which
// the sync engine takes as transient; a refusing server and a bad certificate do not.
MailServiceException serverFailure(Protocol protocol, const net::Error &error, const QString &host, qint64 port);

// LOGOUT (or QUIT), then drop; a failing LOGOUT or QUIT changes nothing, so this never fails.
QCoro::Task<> closeSession(std::unique_ptr<imap::Client> client);
QCoro::Task<> closeSession(std::unique_ptr<smtp::Client> client);

// A signed-in IMAP or SMTP session, held in the frame of the operation that opened it. When it
// goes out of scope, after success and failure alike, the session is closed in the background:
// the goodbye is fired and forgotten, never awaited here, and never fails an operation.
template <typename Client>
class Session {
public:
    explicit Session(std::unique_ptr<Client> client) : client_(std::move(client)) {}
    ~Session() { close(); }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    Client *get() const { return client_.get(); }
    Client *operator->() const { return client_.get(); }

    // Closes now rather than at the end of the scope.
    void close()
    {
        if (client_)
            fireAndForget(closeSession(std::move(client_)), QStringLiteral("closing a mail session"));
    }

private:
    std::unique_ptr<Client> client_;
};

using ImapSession = Session<imap::Client>;
using SmtpSession = Session<smtp::Client>;

// Whether the server offers an extension; asks once more when the known list lacks it (some
// servers announce their list only on request).
QCoro::Task<bool> offers(imap::Client *client, QString capability);

} // namespace mail_service_internal
