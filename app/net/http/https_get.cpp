/*
 * Fetches one HTTPS resource within a time and size limit and returns its status, content type and
 * raw body. While httpsGet waits, a progress handler may abort the download and set a flag; the
 * outcomes are then checked in order: time-out, size, transport failure, answer. Decoding is left
 * to text(), which the caller runs on the finished response.
 */
#include "net/http/https_get.h"

#include "core/failure.h"
#include "net/net_failure_text.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <qcoro/qcoronetworkreply.h>

namespace {

// The parameter name matches in any case and quotes are dropped: text/html; Charset="utf-8" gives
// utf-8. Empty when there is none.
QByteArray charsetOf(const QByteArray &contentType)
{
    for (const QByteArray &param : contentType.split(';')) {
        const QByteArray p = param.trimmed();
        if (p.toLower().startsWith("charset="))
            return p.mid(8).trimmed().replace('"', QByteArray());
    }
    return {};
}

} // namespace

QString HttpsResponse::text() const
{
    const QByteArray charset = charsetOf(contentType);
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    return QString::fromUtf8(body);
}

QCoro::Task<HttpsResponse> httpsGet(QUrl url, HttpHeaders headers, std::chrono::milliseconds timeout,
                                    qint64 maxBytes)
{
    if (url.scheme() != QLatin1String("https") || url.host().isEmpty())
        throw Failure(QStringLiteral("yalnızca HTTPS adresleri kullanılır"));

    // One manager per request: these look-ups are rare and short, and the manager's
    // lifetime then ends with the request, whoever awaits it.
    QNetworkAccessManager manager;
    manager.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkRequest request(url);
    request.setMaximumRedirectsAllowed(5);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);

    // The reply is a child of manager and is deleted with it.
    QNetworkReply *reply = manager.get(request);
    bool oversized = false;
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [&oversized, reply, maxBytes](qint64 received, qint64 total) {
                         if (received > maxBytes || total > maxBytes) {
                             oversized = true;
                             reply->abort();
                         }
                     });

    const bool finished = co_await qCoro(reply).waitForFinished(timeout);
    if (!finished) {
        reply->abort();
        throw Failure(QStringLiteral("zaman aşımı"));
    }
    // An abort also finishes the reply, so the flag is read first; otherwise a cut body could pass
    // as the answer.
    if (oversized)
        throw Failure(QStringLiteral("yanıt çok büyük"));
    // An HTTP error such as 404 sets error() too, so the test is whether a status came at all.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw Failure(net::transportFailureText(reply->error(), reply->errorString()));

    HttpsResponse response;
    response.status = status.toInt();
    response.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    response.body = reply->readAll();
    // Measures the bytes in hand, as the handler sees only what progress signals report; exactly
    // maxBytes still passes.
    if (response.body.size() > maxBytes)
        throw Failure(QStringLiteral("yanıt çok büyük"));
    co_return response;
}
