#include "state/state_failure.h"

#include "api/api_exception.h"
#include "auth/oauth_exception.h"
#include "core/failure.h"
#include "mail/mail_service.h"
#include "platform/secure_store.h"
#include "state/app_state.h"

namespace state_failure {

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
        return AppState::isTransient(e);
    } catch (...) {
        return false;
    }
}

bool signInFailure(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &e) {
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
