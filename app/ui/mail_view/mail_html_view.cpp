#include "ui/mail_view/mail_html_view.h"

#include "ui/screen_timings.h"

#include "core/async.h"
#include "ui/mail_view/html_preview.h"
#include "ui/mail_view/mail_html_engine.h"
#include "ui/mail_view/mail_image.h"
#include "ui/mail_view/mail_text_document.h"
#include "ui/mail_view/pool_task.h"
#include "ui/mail_view/remote_image_fetcher.h"
#include "ui/theme/theme.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>

MailHtmlView::MailHtmlView(MailHtmlEngine &engine, QWidget *parent)
    : MailTextView(parent), engine_(engine), fetcher_(new RemoteImageFetcher(engine.pool(), this))
{
    // The card is white in both themes: its links keep the light theme's primary colour, which
    // reads on white (the dark theme's is a pale one).
    MailViewStyle style = viewStyle();
    style.link = buildTheme(Brightness::light).colors.primary;
    setViewStyle(style);
    refitTimer_.setSingleShot(true);
    refitTimer_.setInterval(ScreenTimings::current().bodyRefit);
    connect(&refitTimer_, &QTimer::timeout, this, &MailHtmlView::refit);
    connect(fetcher_, &RemoteImageFetcher::imageReady, this, [this](const QUrl &url, const QImage &image) {
        mailDocument()->addRemoteImage(url, image);
        remoteSizes_.insert(url.toString(QUrl::FullyEncoded), image.size());
        refitTimer_.start();
    });
    // Remote images are held to the document's pixel budget by the sizes their headers give,
    // before the fetcher decodes them.
    fetcher_->setAdmit([this](const QUrl &url, QSize size) { return mailDocument()->reserveRemote(url, size); });
    connect(fetcher_, &RemoteImageFetcher::imageFailed, this, [this](const QUrl &url) { mailDocument()->releaseRemote(url); });
}

MailHtmlView::~MailHtmlView()
{
    liveGeneration_->store(-1);
}

int MailHtmlView::nextGeneration()
{
    liveGeneration_->store(++generation_);
    return generation_;
}

void MailHtmlView::showHtml(QString prepared, InlineImages inlineImages, bool remoteAllowed)
{
    prepared_ = std::move(prepared);
    inline_ = std::move(inlineImages);
    remoteAllowed_ = remoteAllowed;
    fetcher_->reset();
    remoteSizes_.clear();
    refitTimer_.stop();
    // The card stays empty (at its padding) while the body is being prepared.
    MailDocumentSetup empty = setup();
    empty.remoteImages.clear();
    empty.ownImages.clear();
    adopt(buildMailDocument(FittedHtml(), empty, thread()));
    preparing_ = true;
    previewShown_ = false;
    const int generation = nextGeneration();
    // A large body shows its top first; the pool prepares both at once.
    if (std::optional<QString> top = html_preview::topOf(prepared_))
        fireAndForget(renderPreview(std::move(*top), fitWidth(), generation), QStringLiteral("E-posta gösterimi"));
    fireAndForget(render(prepared_, fitWidth(), generation), QStringLiteral("E-posta gösterimi"));
}

MailDocumentSetup MailHtmlView::setup() const
{
    MailDocumentSetup out;
    out.font = mailDocument()->defaultFont().toString();
    out.margin = viewStyle().padding;
    out.lineHeight = viewStyle().lineHeight;
    out.link = viewStyle().link;
    out.inlineImages = inline_;
    out.remoteAllowed = remoteAllowed_;
    out.remoteImages = mailDocument()->remoteImages();
    out.ownImages = mailDocument()->ownImages();
    return out;
}

void MailHtmlView::adopt(MailDocumentPtr document, bool sliced)
{
    // Before its first layout: no image of the mail is decoded on this thread.
    document->setDecodeElsewhere(true);
    connect(document.get(), &MailTextDocument::decodeWanted, this, [this](const QUrl &url, const QByteArray &bytes) {
        fireAndForget(decodeImage(QPointer<MailTextDocument>(mailDocument()), url, bytes), QStringLiteral("E-posta gösterimi"));
    });
    adoptDocument(std::move(document), sliced);
    MailTextDocument *doc = mailDocument();
    connect(doc, &MailTextDocument::remoteImageWanted, fetcher_, &RemoteImageFetcher::request);
    // Asked for while the document was built, before anything listened.
    for (const QUrl &url : doc->wantedImages())
        fetcher_->request(url);
}

QCoro::Task<> MailHtmlView::decodeImage(QPointer<MailTextDocument> document, QUrl url, QByteArray bytes)
{
    const QPointer<MailHtmlView> self(this);
    auto decoding = onPool<QImage>(engine_.pool(), [bytes] { return mailimage::decode(bytes); });
    const QImage image = co_await std::move(decoding);
    if (!self || !document)
        co_return;
    document->addDecodedImage(url, image);
    viewport()->update();
}

void MailHtmlView::refit()
{
    if (prepared_.isEmpty() && !preparing_)
        return;
    fireAndForget(render(prepared_, fitWidth(), nextGeneration()), QStringLiteral("E-posta gösterimi"));
}

int MailHtmlView::fitWidth() const
{
    return std::max(120, viewport()->width() - 2 * viewStyle().padding);
}

QCoro::Task<> MailHtmlView::render(QString prepared, int width, int generation)
{
    const QPointer<MailHtmlView> self(this);
    FitOptions fit;
    fit.width = width;
    fit.imageSizes = remoteSizes_;
    auto rendering = engine_.render(std::move(prepared), std::move(fit), setup(), ticket(generation));
    MailDocumentPtr document = co_await std::move(rendering);
    if (!self || generation != generation_ || !document)
        co_return;
    preparing_ = false;
    fittedWidth_ = width;
    const bool large = prepared_.size() > MailHtmlEngine::kInlineLength;
    // The reader may have scrolled the preview; the whole keeps the place.
    const int scrolled = previewShown_ ? verticalScrollBar()->value() : 0;
    previewShown_ = false;
    // A short body is laid out to its end at once.
    present(std::move(document), large ? Presentation::sliced : Presentation::whole);
    if (scrolled > 0)
        verticalScrollBar()->setValue(scrolled);
}

QCoro::Task<> MailHtmlView::renderPreview(QString top, int width, int generation)
{
    const QPointer<MailHtmlView> self(this);
    FitOptions fit;
    fit.width = width;
    auto rendering = engine_.renderPreview(std::move(top), std::move(fit), setup(), ticket(generation));
    MailDocumentPtr document = co_await std::move(rendering);
    // Only while the whole of this body is still being prepared.
    if (!self || generation != generation_ || !preparing_ || !document)
        co_return;
    previewShown_ = true;
    present(std::move(document), Presentation::top);
}

void MailHtmlView::resizeEvent(QResizeEvent *event)
{
    // A new width fits the body again (on the pool for a large one) and lays the new document
    // out once; until then the old layout stays, rather than QTextEdit laying the whole body out
    // again on this thread for every step of a window being resized.
    if (event->size().width() != event->oldSize().width() && fittedWidth_ != 0 && fitWidth() != fittedWidth_) {
        refitTimer_.start();
        return;
    }
    MailTextView::resizeEvent(event);
}
