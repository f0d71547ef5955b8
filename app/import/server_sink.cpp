/*
 * Forwards both sink operations to the service's API for one account, asking the backend for a
 * token on each call.
 */
#include "import/server_sink.h"

#include "api/api_backend.h"
#include "api/api_exception.h"
#include "api/tolvi_api.h"
#include "import/outlook_types.h"

ServerSink::~ServerSink() = default;

// The backend is held by reference, so it must outlive the sink and its running tasks.
ApiServerSink::ApiServerSink(ApiBackend &backend, Account account) : backend_(backend), account_(std::move(account)) {}

QCoro::Task<QSet<QString>> ApiServerSink::existingIds()
{
    // Covers the token request as well; exceptions other than ApiException pass through unchanged.
    try {
        const QString token = co_await backend_.token(account_);
        co_return co_await backend_.api().messageIds(token);
    } catch (const ApiException &e) {
        throw ServerSinkException(QStringLiteral("Sunucudaki mailler okunamadı: ") + e.message());
    }
}

QCoro::Task<QList<Json>> ApiServerSink::push(Json items)
{
    try {
        const QString token = co_await backend_.token(account_);
        co_return co_await backend_.api().importMessages(token, std::move(items));
    } catch (const ApiException &e) {
        throw ServerSinkException(QStringLiteral("Sunucuya yüklenemedi: ") + e.message());
    }
}
