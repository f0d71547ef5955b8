/*
 * Sends one chat completion to an OpenAI-compatible address and turns whatever comes back into
 * either the trimmed answer or an AgentException with a finished text. post first checks the
 * address, then builds headers and body, waits for the reply with a time limit and reads the
 * status before the content. The helpers above it parse leniently: a body of any shape becomes a
 * JSON object, from which the answer or the best error text is picked. Texts that quote the server
 * or the transport pass through masked with the request's key before they are thrown.
 */
#include "ai/agent_client_direct.h"

#include "ai/agent_exception.h"
#include "core/json.h"
#include "core/redact.h"
#include "core/text_clip.h"
#include "net/http/https_get.h"
#include "net/http/once_body.h"
#include "net/net_failure_text.h"

#include <QHostAddress>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>
#include <qcoro/qcoronetworkreply.h>

namespace {

// Counted in UTF-16 units, where an emoji takes two. It limits how much of a 200 reply without a
// usable answer is quoted in the failure text.
constexpr qsizetype kShownBodyUnits = 300;

// Texts from the endpoint may echo what it was sent; the key never reaches the user.
QString masked(QString text, const QString &key)
{
    // The exact key is replaced before the general redaction, which could otherwise alter part of
    // it and spoil the match. The length test also keeps out an empty key: QString would insert
    // the mask between all characters.
    if (key.size() >= 4)
        text.replace(key, QStringLiteral("••••"));
    return redactSecrets(text);
}

// The reply as an object: a JSON object as it is, another JSON value v as {"value": v}, anything
// else as an empty object.
Json decoded(const QByteArray &body)
{
    // Always yields an object, so choiceContent and errorText can call find without testing the
    // type first. An HTML error page or an empty body gives an object without members, and both
    // helpers then find nothing.
    std::optional<Json> value = json::parse(QString::fromUtf8(body));
    if (!value)
        return Json::object();
    if (value->is_object())
        return *value;
    Json wrapped = Json::object();
    wrapped["value"] = std::move(*value);
    return wrapped;
}

// Tries the known shapes from the most direct to the least. {"message": "x"} gives x, {"error":
// "y"} gives y, {"error": {"message": "z"}} gives z, and {"error": {"code": 5}} falls back to the
// body text. A null counts as missing at each step.
QString errorText(const Json &reply, const QString &bodyText)
{
    if (auto it = reply.find("message"); it != reply.end() && !it->is_null())
        return json::toText(*it);
    if (auto it = reply.find("error"); it != reply.end() && !it->is_null()) {
        if (!it->is_object())
            return json::toText(*it);
        if (auto m = it->find("message"); m != it->end() && !m->is_null())
            return json::toText(*m);
    }
    return bodyText;
}

// Follows choices[0].message.content and gives none as soon as a step is missing or has the wrong
// type, including a null content. An empty string is still an answer; further choices are ignored.
std::optional<QString> choiceContent(const Json &reply)
{
    const auto choices = reply.find("choices");
    if (choices == reply.end() || !choices->is_array() || choices->empty())
        return std::nullopt;
    const Json &first = choices->front();
    if (!first.is_object())
        return std::nullopt;
    const auto message = first.find("message");
    if (message == first.end() || !message->is_object())
        return std::nullopt;
    const auto content = message->find("content");
    if (content == message->end() || !content->is_string())
        return std::nullopt;
    return json::toText(*content);
}

// localhost, 127.0.0.0/8 and ::1. Other names are not trusted to resolve to this computer.
bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

DirectEndpoint::DirectEndpoint(std::chrono::milliseconds timeout) : timeout_(timeout) {}

// The request is taken by value and so lives in the coroutine frame; the key is still needed after
// the wait, to mask failure texts.
QCoro::Task<QString> DirectEndpoint::post(DirectRequest request)
{
    const QUrl url(request.baseUrl + QStringLiteral("/chat/completions"), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")) || url.host().isEmpty())
        throw AgentException(QStringLiteral("Doğrudan bağlantı adresi geçersiz: yalnızca http:// ve https:// adresleri kullanılabilir."));
    // The key and the mail text travel in clear over plain http: only to this computer.
    if (scheme == QLatin1String("http") && !isLoopbackHost(url.host()))
        throw AgentException(QStringLiteral("Doğrudan bağlantı adresi güvenli değil: şifresiz http:// yalnızca bu bilgisayardaki "
                                            "adreslerle (localhost, 127.0.0.1, ::1) kullanılabilir; uzak sunucular için https:// kullanın."));

    QNetworkRequest http(url);
    http.setRawHeader("Content-Type", "application/json");
    http.setRawHeader("Accept", "application/json");
    if (!request.key.isEmpty())
        http.setRawHeader("Authorization", "Bearer " + request.key.toUtf8());
    if (request.options.sessionKey)
        http.setRawHeader("X-Tolvi-Session-Key", request.options.sessionKey->toUtf8());
    // A redirect comes back as an ordinary reply with its 3xx status and ends in the error branch
    // below.
    http.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    Json body = Json::object();
    body["model"] = json::fromQString(request.model.isEmpty() ? QStringLiteral("tolvi-ai") : request.model);
    body["messages"] = chatMessagesJson(request.messages);
    body["temperature"] = request.options.temperature;
    body["max_tokens"] = request.options.maxTokens;
    // The reply is read as one JSON document, so the endpoint must not stream it in pieces.
    body["stream"] = false;

    const QByteArray payload = json::dumpUtf8(body);
    // With upload buffering off, Qt cannot measure a sequential body itself and relies on this
    // header. The size is that of the UTF-8 bytes, not of the characters.
    http.setHeader(QNetworkRequest::ContentLengthHeader, payload.size());
    http.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    auto *upload = new OnceBody(payload); // a completion is never sent twice
    QPointer<QNetworkReply> reply = manager_.post(http, upload);
    // Qt reads the body while sending, so it has to live as long as the reply. As its child it is
    // deleted together with it.
    upload->setParent(reply.data());
    // Releases the reply on every way out, exceptions included. deleteLater is used because the
    // coroutine may have been resumed from one of the reply's own signals.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owner(reply.data(),
                                                                          [](QNetworkReply *r) { r->deleteLater(); });
    const bool finished = co_await qCoro(reply.data()).waitForFinished(timeout_);
    if (!finished) {
        reply->abort();
        throw AgentException(QStringLiteral("Tolvi AI 120 sn içinde yanıt vermedi."));
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without an HTTP status no server answered: name lookup, connection or TLS failed. The status
    // is tested first because Qt also reports an error for 4xx and 5xx replies, whose bodies are
    // worth reading.
    if (!status.isValid())
        throw AgentException(masked(QStringLiteral("Tolvi AI sunucusuna ulaşılamadı: ") + net::transportFailureText(reply->error(), reply->errorString()), request.key));

    HttpsResponse response;
    response.status = status.toInt();
    response.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    response.body = reply->readAll();
    const Json answer = decoded(response.body);
    // Only 200 is success; another 2xx status is reported as an error too.
    if (response.status == 200) {
        if (std::optional<QString> content = choiceContent(answer))
            co_return content->trimmed();
        QString shown = response.text();
        if (shown.size() > kShownBodyUnits)
            shown = clipUtf16(shown, kShownBodyUnits);
        throw AgentException(masked(QStringLiteral("Tolvi AI beklenmeyen yanıt verdi: ") + shown, request.key));
    }
    // arg fills in the status before the server's text is appended, so a "%1" inside that text
    // stays as it is.
    throw AgentException(masked(QStringLiteral("Tolvi AI hatası (%1): ").arg(response.status)
                                    + errorText(answer, response.text()),
                                request.key));
}
