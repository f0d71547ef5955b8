#pragma once
#include "core/async.h"
#include "core/export.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

class QNetworkAccessManager;
class QNetworkReply;
class QThreadPool;

// Fetches the remote images of one mail after the user allowed them: http and https only
// (redirects too), no cookies, no cache, no credentials, a cap on bytes, a time limit on each
// whole request, a few requests at once and each address once. Bodies are sized from their
// headers first (the admit hook may refuse an image by that size, undecoded), then decoded on
// the given pool with the rules of ui/mail_view/mail_image.h.
class TOLVI_EXPORT RemoteImageFetcher : public QObject {
    Q_OBJECT

public:
    struct Limits {
        int parallel = 4;
        qint64 maxBytes = 5 * 1024 * 1024;
        std::chrono::milliseconds timeout{15'000};
        int maxRedirects = 5;
        int maxImages = 200; // addresses per mail; the rest are not fetched
    };

    // The pool outlives the fetcher.
    RemoteImageFetcher(QThreadPool *pool, QObject *parent = nullptr);
    ~RemoteImageFetcher() override;

    void setLimits(const Limits &limits) { limits_ = limits; }
    const Limits &limits() const { return limits_; }
    // Asked on this thread with each fetched image's size as its header gives it (scaled to
    // mailimage::kMaxImageSide), before any decode: false refuses the image (imageFailed).
    using Admit = std::function<bool(const QUrl &, QSize)>;
    void setAdmit(Admit admit) { admit_ = std::move(admit); }
    // Images decoded so far (for tests).
    int decodes() const { return decodes_; }

    // Queues the address; addresses seen before, other schemes and addresses past the limit are
    // ignored. Whether it was queued now (an ignored one gets neither signal).
    bool request(const QUrl &url);
    // Drops the queue and aborts what is running, for the next mail.
    void reset();
    int running() const { return int(active_.size()); }

Q_SIGNALS:
    void imageReady(const QUrl &url, const QImage &image);
    void imageFailed(const QUrl &url);

private:
    void pump();
    QCoro::Task<> fetch(QUrl url);

    QThreadPool *pool_;
    Limits limits_;
    Admit admit_;
    int decodes_ = 0;
    QNetworkAccessManager *manager_;
    QList<QUrl> queue_;
    QSet<QUrl> seen_;
    QSet<QNetworkReply *> active_;
    std::unique_ptr<AliveToken> alive_;
};
