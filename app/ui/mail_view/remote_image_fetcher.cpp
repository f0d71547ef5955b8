/*
 * Downloads remote pictures and hands them on decoded. An accepted address waits in a queue, and a
 * limited number of coroutines take it through download, a size check and decoding, the last two
 * on the thread pool, then report the picture or its failure and start the next in line. Reset and
 * destruction cancel running fetches by replacing or dropping a shared token, which each coroutine
 * checks after every wait before it touches the object again.
 */
#include "ui/mail_view/remote_image_fetcher.h"

#include "ui/mail_view/mail_image.h"
#include "ui/mail_view/pool_task.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <qcoro/qcoronetworkreply.h>

namespace {

// Remembers nothing and sends nothing: a remote image must not learn who reads the mail from
// a cookie of another mail.
class NoCookies : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

bool fetchable(const QUrl &url)
{
    return url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") && !url.host().isEmpty();
}

// The network manager deletes its replies with itself, so the reply is held weakly.
struct ReplyOwner {
    QPointer<QNetworkReply> reply;
    ~ReplyOwner()
    {
        if (reply)
            reply->deleteLater();
    }
};

} // namespace

RemoteImageFetcher::RemoteImageFetcher(QThreadPool *pool, QObject *parent)
    : QObject(parent), pool_(pool), manager_(new QNetworkAccessManager(this)), alive_(std::make_unique<AliveToken>())
{
    manager_->setCookieJar(new NoCookies(manager_));
    // Under this policy a redirect waits for redirectAllowed, which fetch emits once the new
    // address passes fetchable.
    manager_->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
}

RemoteImageFetcher::~RemoteImageFetcher()
{
    // The running fetches resume inside abort() and see the dead token; the manager deletes
    // the replies after.
    alive_.reset();
    const QSet<QNetworkReply *> replies = active_;
    active_.clear();
    for (QNetworkReply *reply : replies)
        reply->abort();
}

bool RemoteImageFetcher::request(const QUrl &url)
{
    // Addresses stay in seen_ after they finish or fail, so the limit covers all of them since the
    // last reset: with maxImages at 3, a fourth distinct address is refused even when nothing is
    // running.
    if (!fetchable(url) || seen_.contains(url) || seen_.size() >= limits_.maxImages)
        return false;
    seen_.insert(url);
    queue_.append(url);
    pump();
    return true;
}

void RemoteImageFetcher::reset()
{
    // Goes first, because abort() below may resume a fetch at once, and it must find its token
    // dead.
    alive_ = std::make_unique<AliveToken>();
    queue_.clear();
    seen_.clear();
    const QSet<QNetworkReply *> replies = active_;
    active_.clear();
    for (QNetworkReply *reply : replies) {
        reply->abort();
        // A cancelled fetch returns before its ReplyOwner exists, so the reply is released here.
        reply->deleteLater();
    }
}

void RemoteImageFetcher::pump()
{
    // fetch adds its reply to active_ before its first wait, so the count is current on each turn.
    while (int(active_.size()) < limits_.parallel && !queue_.isEmpty())
        fireAndForget(fetch(queue_.takeFirst()), QStringLiteral("Uzak resim"));
}

QCoro::Task<> RemoteImageFetcher::fetch(QUrl url)
{
    const AliveToken::Guard guard = alive_->guard();
    QNetworkRequest request(url);
    request.setMaximumRedirectsAllowed(limits_.maxRedirects);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setRawHeader("Accept", "image/*");
    QNetworkReply *reply = manager_->get(request);
    active_.insert(reply);

    const qint64 maxBytes = limits_.maxBytes;
    connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl &to) {
        if (fetchable(to))
            Q_EMIT reply->redirectAllowed();
        else
            reply->abort();
    });
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, maxBytes](qint64 received, qint64 total) {
        // total is -1 when the server gives no length; then only the bytes received can stop the
        // download.
        if (received > maxBytes || total > maxBytes)
            reply->abort();
    });

    auto finishing = qCoro(reply).waitForFinished(limits_.timeout);
    const bool finished = co_await std::move(finishing);
    if (!guard)
        co_return;
    // Frees the download slot before decoding, so active_ counts downloads only.
    active_.remove(reply);
    const ReplyOwner owned{reply};
    if (!finished)
        reply->abort();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QByteArray body;
    if (finished && reply->error() == QNetworkReply::NoError && status >= 200 && status < 300)
        body = reply->readAll();

    QImage image;
    if (!body.isEmpty() && body.size() <= maxBytes) {
        // The header's claim is checked before anything is decoded: a few bytes may claim a
        // canvas of gigapixels.
        auto sizing = onPool<std::optional<QSize>>(pool_, [body] { return mailimage::size(body); });
        const std::optional<QSize> size = co_await std::move(sizing);
        if (!guard)
            co_return;
        // Without an admit_ callback every readable size passes; a refused picture stays null and
        // ends as imageFailed.
        if (size && (!admit_ || admit_(url, *size))) {
            ++decodes_;
            auto decoding = onPool<QImage>(pool_, [body] { return mailimage::decode(body); });
            image = co_await std::move(decoding);
            if (!guard)
                co_return;
        }
    }
    // Timeouts, aborts, statuses outside 200 to 299 and undecodable data all arrive here as a null
    // image.
    if (image.isNull())
        Q_EMIT imageFailed(url);
    else
        Q_EMIT imageReady(url, image);
    pump();
}
