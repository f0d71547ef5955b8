#include "webengine/mail_web_profile.h"

#include "core/async.h"
#include "ui/mail_view/mail_image.h"
#include "ui/mail_view/pool_task.h"
#include "ui/mail_view/remote_image_fetcher.h"
#include "ui/web/mail_web_page_text.h"

#include <QBuffer>
#include <QImage>
#include <QUrlQuery>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <utility>

namespace {

const QByteArray kCidScheme = QByteArrayLiteral("cid");

QByteArray pageScheme()
{
    return QByteArray(mailweb::kPageScheme);
}

// What the engine is asked for before its start, each appended to what the environment already
// asks for unless it names that switch itself: one renderer process for every page (a mail page
// is small, and a process per page costs a start and tens of megabytes each), and no zygote of
// its own for helpers without a sandbox (the GPU and the network run in this process with the
// software scene graph, so that zygote only sat idle, 8 MB of its own; a helper that needs no
// sandbox forks from this process; the renderers' sandboxed zygote stays).
void askEngineFlags()
{
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const std::pair<const char *, const char *> asked[] = {{"--renderer-process-limit", "=1"}, {"--no-unsandboxed-zygote", ""}};
    for (const auto &[name, value] : asked) {
        if (flags.contains(name))
            continue;
        if (!flags.isEmpty())
            flags += ' ';
        flags += QByteArray(name) + value;
    }
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

// The engine's views draw into the window like any other widget, not as a texture composited
// on top of the window's widgets: on a display, a texture view covered the overlays above it
// (the composer, the dialogs, the notices), and the window changed its surface for it when the
// first one appeared (a black frame). Qt Quick's software scene graph, set before the first
// view (Qt Quick reads it when it makes its first window; the windows this process starts
// inherit it); the engine then renders its pages in software, which a mail page (no script, no
// canvas, no WebGL) never misses.
void drawViewsInWidgetStack()
{
    qputenv("QT_QUICK_BACKEND", QByteArrayLiteral("software"));
}

// Replies with the bytes; the job deletes the buffer with itself.
void replyWith(QWebEngineUrlRequestJob *job, const QByteArray &mime, QByteArray bytes)
{
    auto *buffer = new QBuffer(job);
    buffer->setData(std::move(bytes));
    buffer->open(QIODevice::ReadOnly);
    job->reply(mime, buffer);
}

// A remote image's answer: its PNG, or a failure when it could not be fetched.
void answerRemote(QWebEngineUrlRequestJob *job, const QByteArray &png)
{
    if (png.isEmpty())
        job->fail(QWebEngineUrlRequestJob::RequestFailed);
    else
        replyWith(job, QByteArrayLiteral("image/png"), png);
}

QByteArray encodePng(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

} // namespace

struct MailWebProfile::Page {
    QByteArray html;
    InlineImages inlineImages;
    bool remoteAllowed = false;
    RemoteImageFetcher *fetcher = nullptr; // made on the first remote image
    QHash<QUrl, QList<QPointer<QWebEngineUrlRequestJob>>> waiting;
    // What each address fetched for this page came to (empty: it failed): the fetcher asks an
    // address once, and the engine may ask again under another spelling of it, or later.
    QHash<QUrl, QByteArray> answered;
    quint64 mail = 0; // which mail's images the page serves now (resetPage)
    ~Page() { delete fetcher; }
};

// Every request of every page: the profile's own schemes (and data:, which never leaves the
// renderer) pass, the rest is refused before it starts.
class MailWebProfile::Gate : public QWebEngineUrlRequestInterceptor {
public:
    explicit Gate(MailWebProfile &owner) : QWebEngineUrlRequestInterceptor(&owner), owner_(owner) {}
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const QByteArray scheme = info.requestUrl().scheme().toLatin1();
        if (scheme == pageScheme() || scheme == kCidScheme || scheme == "data")
            return;
        info.block(true);
        owner_.refuse(info.requestUrl());
    }

private:
    MailWebProfile &owner_;
};

class MailWebProfile::Handler : public QWebEngineUrlSchemeHandler {
public:
    explicit Handler(MailWebProfile &owner) : QWebEngineUrlSchemeHandler(&owner), owner_(owner) {}
    void requestStarted(QWebEngineUrlRequestJob *job) override { owner_.serve(job); }

private:
    MailWebProfile &owner_;
};

void MailWebProfile::registerSchemes()
{
    static const bool done = [] {
        QWebEngineUrlScheme page(pageScheme());
        page.setSyntax(QWebEngineUrlScheme::Syntax::Host);
        page.setFlags(QWebEngineUrlScheme::SecureScheme);
        QWebEngineUrlScheme::registerScheme(page);
        QWebEngineUrlScheme cid(kCidScheme);
        cid.setSyntax(QWebEngineUrlScheme::Syntax::Path);
        cid.setFlags(QWebEngineUrlScheme::SecureScheme);
        QWebEngineUrlScheme::registerScheme(cid);
        return true;
    }();
    (void)done;
}

MailWebProfile::MailWebProfile(QThreadPool *pool, QObject *parent) : QObject(parent), pool_(pool)
{
    registerSchemes();
    askEngineFlags();
    drawViewsInWidgetStack();
    profile_ = new QWebEngineProfile(this); // no storage name: off the record
    profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile_->setSpellCheckEnabled(false);
    QWebEngineSettings *s = profile_->settings();
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    s->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
    s->setAttribute(QWebEngineSettings::AllowGeolocationOnInsecureOrigins, false);
    s->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
    s->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    s->setAttribute(QWebEngineSettings::WebGLEnabled, false);
    s->setAttribute(QWebEngineSettings::Accelerated2dCanvasEnabled, false);
    s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    s->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
    s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    s->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    s->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);
    s->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    gate_ = new Gate(*this);
    handler_ = new Handler(*this);
    profile_->setUrlRequestInterceptor(gate_);
    profile_->installUrlSchemeHandler(pageScheme(), handler_);
    profile_->installUrlSchemeHandler(kCidScheme, handler_);
}

MailWebProfile::~MailWebProfile()
{
    // The engine's profile goes first, while its gate and handler still reach a whole owner: a
    // request may still arrive while it is taken down.
    profile_->removeAllUrlSchemeHandlers();
    profile_->setUrlRequestInterceptor(nullptr);
    delete profile_;
    pages_.clear();
}

QUrl MailWebProfile::addPage(const QString &html, InlineImages inlineImages, bool remoteAllowed)
{
    auto page = std::make_shared<Page>();
    page->html = html.toUtf8();
    page->inlineImages = std::move(inlineImages);
    page->remoteAllowed = remoteAllowed;
    const QString host = QStringLiteral("m%1").arg(nextPage_++);
    pages_.insert(host, std::move(page));
    QUrl url;
    url.setScheme(QString::fromLatin1(pageScheme()));
    url.setHost(host);
    url.setPath(QStringLiteral("/"));
    return url;
}

void MailWebProfile::releasePage(const QUrl &page)
{
    pages_.remove(page.host());
}

void MailWebProfile::resetPage(const QUrl &url, InlineImages inlineImages, bool remoteAllowed)
{
    Page *page = pageOf(url);
    if (!page)
        return;
    page->inlineImages = std::move(inlineImages);
    page->remoteAllowed = remoteAllowed;
    const auto waiting = std::exchange(page->waiting, {});
    page->answered.clear();
    ++page->mail;
    delete std::exchange(page->fetcher, nullptr);
    for (const QList<QPointer<QWebEngineUrlRequestJob>> &jobs : waiting)
        for (const QPointer<QWebEngineUrlRequestJob> &job : jobs)
            if (job)
                job->fail(QWebEngineUrlRequestJob::RequestAborted);
}

void MailWebProfile::addPageImage(const QUrl &url, const QString &contentId, const InlineImage &image)
{
    if (Page *page = pageOf(url))
        page->inlineImages.insert(contentId, image);
}

RemoteImageFetcher *MailWebProfile::fetcherOf(const QUrl &page) const
{
    const Page *p = pageOf(page);
    return p ? p->fetcher : nullptr;
}

QHash<QUrl, QByteArray> MailWebProfile::remoteAnswers(const QUrl &page) const
{
    const Page *p = pageOf(page);
    return p ? p->answered : QHash<QUrl, QByteArray>();
}

void MailWebProfile::seedRemoteAnswers(const QUrl &page, QHash<QUrl, QByteArray> answers)
{
    if (Page *p = pageOf(page))
        p->answered.insert(answers);
}

MailWebProfile::Page *MailWebProfile::pageOf(const QUrl &url) const
{
    if (url.scheme().toLatin1() != pageScheme())
        return nullptr;
    const auto it = pages_.constFind(url.host());
    return it == pages_.cend() ? nullptr : it->get();
}

void MailWebProfile::refuse(const QUrl &url)
{
    refused_.append(url.toString());
}

void MailWebProfile::serve(QWebEngineUrlRequestJob *job)
{
    const QUrl url = job->requestUrl();
    if (job->requestMethod() != "GET") {
        refuse(url);
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    if (url.scheme().toLatin1() == kCidScheme) {
        // A part of the mail whose page asked for it, by the content id its source names.
        Page *page = pageOf(job->initiator());
        const QString id = QUrl::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).trimmed();
        const auto image = page ? page->inlineImages.constFind(id) : InlineImages::const_iterator();
        if (!page || image == page->inlineImages.cend()) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        replyWith(job, image->mime.toLatin1(), image->bytes);
        return;
    }
    Page *page = pageOf(url);
    if (!page) {
        refuse(url);
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    if (url.path() == u"/" && !url.hasQuery()) {
        replyWith(job, QByteArrayLiteral("text/html"), page->html);
        return;
    }
    // Only a page's own images, only when its reader allowed them.
    if (url.path() == u"/remote" && page->remoteAllowed && job->initiator().host() == url.host()) {
        serveRemote(*page, url.host(), job);
        return;
    }
    refuse(url);
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
}

void MailWebProfile::serveRemote(Page &page, const QString &host, QWebEngineUrlRequestJob *job)
{
    // The fragment names a part of the image, never sent: the same image either way.
    const QUrl remote = QUrl(QUrlQuery(job->requestUrl()).queryItemValue(QStringLiteral("u"), QUrl::FullyDecoded))
                            .adjusted(QUrl::RemoveFragment);
    if (!remote.isValid() || (remote.scheme() != u"http" && remote.scheme() != u"https")) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    if (!page.fetcher) {
        page.fetcher = new RemoteImageFetcher(pool_);
        // The mail's pixel budget, by what each image's header claims, before any decode.
        page.fetcher->setAdmit([left = mailimage::kMaxMailPixels](const QUrl &, QSize size) mutable {
            const qint64 pixels = qint64(size.width()) * size.height();
            if (pixels > left)
                return false;
            left -= pixels;
            return true;
        });
        QThreadPool *pool = pool_;
        const auto answer = [this, host, mail = page.mail](const QUrl &url, QByteArray png) {
            const auto it = pages_.constFind(host);
            if (it == pages_.cend() || (*it)->mail != mail)
                return;
            (*it)->answered.insert(url, png);
            for (const QPointer<QWebEngineUrlRequestJob> &waiting : (*it)->waiting.take(url))
                if (waiting)
                    answerRemote(waiting, png);
        };
        connect(page.fetcher, &RemoteImageFetcher::imageReady, this, [pool, answer, alive = QPointer<MailWebProfile>(this)](const QUrl &url, const QImage &image) {
            fireAndForget([](QThreadPool *pool, auto answer, QPointer<MailWebProfile> alive, QUrl url, QImage image) -> QCoro::Task<> {
                auto encoding = onPool<QByteArray>(pool, [image] { return encodePng(image); });
                QByteArray png = co_await std::move(encoding);
                if (alive)
                    answer(url, std::move(png));
            }(pool, answer, alive, url, image), QStringLiteral("Uzak resim"));
        });
        connect(page.fetcher, &RemoteImageFetcher::imageFailed, this, [answer](const QUrl &url) { answer(url, {}); });
    }
    if (const auto done = page.answered.constFind(remote); done != page.answered.cend()) {
        answerRemote(job, *done);
        return;
    }
    QList<QPointer<QWebEngineUrlRequestJob>> &waiting = page.waiting[remote];
    waiting.append(QPointer<QWebEngineUrlRequestJob>(job));
    // An address the fetcher does not take (no host, past the mail's number of images) has no
    // answer coming.
    if (waiting.size() == 1 && !page.fetcher->request(remote)) {
        page.waiting.remove(remote);
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
    }
}
