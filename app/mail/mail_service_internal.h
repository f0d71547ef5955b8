#pragma once
// Shared by the translation units of MailService; not part of the library's interface.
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
// A failure after sign-in. Network and time-out texts say "ulaşılamadı" / "yanıt vermedi", which
// the sync engine takes as transient; a refusing server and a bad certificate do not.
MailServiceException serverFailure(Protocol protocol, const net::Error &error, const QString &host, qint64 port);

// LOGOUT (or QUIT), then drop, in the background; failures are ignored.
void closeInBackground(std::unique_ptr<imap::Client> client);
void closeInBackground(std::unique_ptr<smtp::Client> client);

// Whether the server offers an extension; asks once more when the known list lacks it (some
// servers announce their list only on request).
QCoro::Task<bool> offers(imap::Client *client, QString capability);

} // namespace mail_service_internal
