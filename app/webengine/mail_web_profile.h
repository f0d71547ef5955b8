#pragma once
#include "core/export.h"
#include "ui/mail_view/prepare_html.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <memory>

class QThreadPool;
class QWebEngineProfile;
class QWebEngineUrlRequestJob;
class RemoteImageFetcher;

// The locked-down web engine of one window's mail bodies: an off-the-record profile with no
// disk cache, no cookies kept, JavaScript, plug-ins, local-file and remote-URL access off. Every
// request the pages make passes its gate: the pages of this profile and their images (the
// mail's cid: parts from the inline images the reader loaded, data: pictures, and after
// "Göster" the remote images through a RemoteImageFetcher with its limits) are served by its
// own scheme handler; everything else is refused. The engine's renderer sandbox stays on; one
// renderer process serves every page.
class TOLVI_EXPORT MailWebProfile : public QObject {
    Q_OBJECT

public:
    // The pool decodes and encodes the fetched images; it outlives the profile.
    explicit MailWebProfile(QThreadPool *pool, QObject *parent = nullptr);
    ~MailWebProfile() override;

    QWebEngineProfile *profile() const { return profile_; }

    // A page to serve: its whole HTML, the images its cid: sources name, and whether its
    // remote images may be fetched. The address to load comes back; the page is served until
    // it is released.
    QUrl addPage(const QString &html, InlineImages inlineImages, bool remoteAllowed);
    void releasePage(const QUrl &page);
    // The page served takes another mail's images and permission, as its card takes another body:
    // what it fetched and was still fetching for the last one is dropped (its waiting requests
    // fail), and it starts blocked or allowed anew.
    void resetPage(const QUrl &page, InlineImages inlineImages, bool remoteAllowed);
    // One more image for the cid: sources of the page served (an image inserted into an editable
    // page); nothing when the page is not served.
    void addPageImage(const QUrl &page, const QString &contentId, const InlineImage &image);

    // The addresses refused so far, in order (for tests).
    const QStringList &refused() const { return refused_; }
    // The remote image fetcher of a page, while the page is served (for tests).
    RemoteImageFetcher *fetcherOf(const QUrl &page) const;
    // What the page's remote images came to so far (an empty answer: the image failed).
    QHash<QUrl, QByteArray> remoteAnswers(const QUrl &page) const;
    // The answers a page starts with: those of the same mail's page before it, so the mail laid
    // out again (a resize, a theme switch) asks no address again, a failed one included.
    void seedRemoteAnswers(const QUrl &page, QHash<QUrl, QByteArray> answers);

    // Registers the schemes of the pages with the engine; before the first profile is made.
    static void registerSchemes();

private:
    struct Page;
    class Gate;
    class Handler;
    friend class Handler;
    friend class Gate;

    void serve(QWebEngineUrlRequestJob *job);
    void serveRemote(Page &page, const QString &host, QWebEngineUrlRequestJob *job);
    void refuse(const QUrl &url);
    Page *pageOf(const QUrl &url) const;

    QThreadPool *pool_;
    QWebEngineProfile *profile_;
    Gate *gate_;
    Handler *handler_;
    QHash<QString, std::shared_ptr<Page>> pages_; // by host
    quint64 nextPage_ = 1;
    QStringList refused_;
};
