/*
 * Posts a form to a provider's token endpoint and turns the reply into a JSON object or an
 * OAuthException. A timer and a size check watch the reply while the coroutine waits; each ends
 * the wait by aborting the reply and leaves a flag behind. The code after the wait reads those
 * flags and the HTTP status, in a fixed order, to tell the cases apart.
 */
#include "auth/oauth_constants.h"
#include "auth/oauth_exception.h"
#include "auth/oauth_token_request.h"
#include "core/json.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QScopeGuard>
#include <qcoro/qcoronetworkreply.h>

namespace oauth {

QByteArray formEncode(const OAuthForm &fields)
{
    QByteArray out;
    for (const auto &[name, value] : fields) {
        if (!out.isEmpty())
            out += '&';
        // Names are encoded like values, both as UTF-8: scope "a b" followed by code "x+y" becomes
        // scope=a%20b&code=x%2By.
        out += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return out;
}

QCoro::Task<Json> tokenRequest(QNetworkAccessManager *network, OAuthProviderConfig config, OAuthClient client,
                               OAuthForm form, std::chrono::milliseconds limit)
{
    OAuthForm fields{{QStringLiteral("client_id"), client.clientId}};
    if (!client.clientSecret.isEmpty())
        fields.append({QStringLiteral("client_secret"), client.clientSecret});
    fields.append(form);

    QNetworkRequest request(config.tokenEndpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setRawHeader("Accept", "application/json");
    // A redirect to another origin is not followed, so the code, refresh token and client secret
    // in the form stay with the configured origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    // A QPointer: the reply belongs to the manager, which may go first.
    QPointer<QNetworkReply> reply = network->post(request, formEncode(fields));
    // Runs on every way out, throws included. Deletion is deferred because this coroutine may be
    // resumed from inside one of the reply's own signals.
    const auto release = qScopeGuard([reply] {
        if (reply)
            reply->deleteLater();
    });

    // The flags live in this frame; the timer and both connections end before it does.
    bool timedOut = false;
    bool tooLarge = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply, [&timedOut, reply] {
        // Set before abort(), which emits finished() and may resume the coroutine before it
        // returns.
        timedOut = true;
        reply->abort();
    });
    const QMetaObject::Connection sizeCheck =
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [&tooLarge, reply] {
            // Nothing is read until the reply ends, so the bytes available are the whole body so
            // far.
            if (reply->bytesAvailable() > oauth_constants::kMaxTokenAnswerBytes) {
                tooLarge = true;
                reply->abort();
            }
        });
    timer.start(limit);
    co_await reply.get();
    timer.stop();
    // The reply outlives this frame until its deferred deletion; a later readyRead would write to
    // a flag that no longer exists.
    if (reply)
        QObject::disconnect(sizeCheck);
    if (!reply)
        throw OAuthException(config.label +
                             QStringLiteral(" sunucusuna ulaşılamadı. İnternet bağlantınızı kontrol edin."));

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Tested before the status, because an aborted reply may have none and would then pass for a
    // lost connection.
    if (timedOut)
        throw OAuthException(config.label + QStringLiteral(" yanıt vermedi."));
    if (!status.isValid())
        throw OAuthException(config.label +
                             QStringLiteral(" sunucusuna ulaşılamadı. İnternet bağlantınızı kontrol edin."));

    // Stays empty when the body is too large or not a JSON object, and the status code then stands
    // in for the error. A 503 with an HTML page gives error "503", and the message ends in "503".
    Json answer = Json::object();
    if (!tooLarge) {
        std::optional<Json> parsed = json::parse(reply->readAll());
        if (parsed && parsed->is_object())
            answer = std::move(*parsed);
    }
    const int code = status.toInt();
    // With an unusable body this returns the empty object, which OAuthTokens::fromAnswer refuses
    // for want of an access token.
    if (code == 200)
        co_return answer;

    QString error = json::text(answer, "error");
    if (error.isEmpty())
        error = QString::number(code);
    if (error == QLatin1String("invalid_grant"))
        throw OAuthException(
            config.label + QStringLiteral(" oturumunun süresi doldu ya da izin geri alındı. Hesabı yeniden bağlayın."),
            true);
    QString description = json::text(answer, "error_description");
    if (description.isEmpty())
        description = error;
    throw OAuthException(config.label + QStringLiteral(" anahtar vermedi: ") + description);
}

} // namespace oauth
