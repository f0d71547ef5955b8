/*
 * Sorts caught failures into the answers the application state acts on: which text to show,
 * whether a retry is worthwhile and whether signing in is the cause. The functions that take an
 * exception_ptr rethrow the stored failure inside their own try block and let the catch clauses
 * choose by type, so they need a pointer that really holds an exception. The transient check hands
 * any std::exception on to isTransient, which looks at types first and at the message text last.
 */
#include "state/state_failure.h"

#include "api/api_exception.h"
#include "auth/oauth_exception.h"
#include "core/failure.h"
#include "mail/mail_service.h"
#include "platform/secure_store.h"
#include "store/db.h"

namespace state_failure {

bool isTransient(const std::exception &error)
{
    // The status alone decides for an ApiException: 503 gives true, 404 gives false, and its text
    // is not searched.
    if (const auto *api = dynamic_cast<const ApiException *>(&error)) {
        const qint64 status = api->status();
        return status == 0 || status == 429 || status >= 500;
    }
    // Another window or process held the database past the busy time-out: it lets go.
    if (const auto *sql = dynamic_cast<const SqliteError *>(&error))
        return sql->busy();
    const QString text = failureText(error).toLower();
    // The text was lowercased above, so a part added here must be in lower case too.
    for (const char *part : {"ulaşılamadı", "yanıt vermedi", "socket", "timed out"})
        if (text.contains(QString::fromUtf8(part)))
            return true;
    return false;
}

QString textOf(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        return failureText(e);
    } catch (...) {
        return QStringLiteral("Bilinmeyen hata");
    }
}

QString lockRetriedText()
{
    return QStringLiteral("Veritabanı başka bir işlem tarafından kilitli; biraz sonra yeniden denenecek.");
}

QString retriedTextOf(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const SqliteError &e) {
        if (e.busy())
            return lockRetriedText();
    } catch (...) {
    }
    // A SqliteError that is not busy also arrives here, because its handler ends without
    // returning.
    return textOf(failure);
}

bool sessionExpired(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &e) {
        return e.status() == 401;
    } catch (...) {
        return false;
    }
}

bool transient(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        return isTransient(e);
    } catch (...) {
        return false;
    }
}

bool signInFailure(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &e) {
        // Another status, such as 500, says nothing about the credentials and gives false.
        return e.status() == 401;
    } catch (const MailAuthException &) {
        return true;
    } catch (const OAuthException &) {
        return true;
    } catch (const SecureStoreException &) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace state_failure
