#include "ui/mail_view/mail_html_view.h"

#include "core/async.h"
#include "ui/mail_view/mail_html_engine.h"
#include "ui/mail_view/mail_text_document.h"
#include "ui/mail_view/remote_image_fetcher.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QPointer>
#include <QResizeEvent>

namespace {

// A width change or a fetched image waits this long for the next one before the body is
// fitted again.
constexpr int kRefitDelayMs = 120;

} // namespace

MailHtmlView::MailHtmlView(MailHtmlEngine &engine, QWidget *parent)
    : MailTextView(parent), engine_(engine), fetcher_(new RemoteImageFetcher(engine.pool(), this))
{
    refitTimer_.setSingleShot(true);
    refitTimer_.setInterval(kRefitDelayMs);
    connect(&refitTimer_, &QTimer::timeout, this, &MailHtmlView::refit);
    connect(fetcher_, &RemoteImageFetcher::imageReady, this, [this](const QUrl &url, const QImage &image) {
        mailDocument()->addRemoteImage(url, image);
        remoteSizes_.insert(url.toString(QUrl::FullyEncoded), image.size());
        refitTimer_.start();
    });
}

MailHtmlView::~MailHtmlView() = default;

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
    adopt(buildMailDocument(FittedHtml(), empty, thread()));
    preparing_ = true;
    fireAndForget(render(prepared_, fitWidth(), ++generation_), QStringLiteral("E-posta gösterimi"));
}

MailDocumentSetup MailHtmlView::setup() const
{
    MailDocumentSetup out;
    out.font = mailDocument()->defaultFont().toString();
    out.margin = viewStyle().padding;
    out.lineHeight = viewStyle().lineHeight;
    out.inlineImages = inline_;
    out.remoteAllowed = remoteAllowed_;
    out.remoteImages = mailDocument()->remoteImages();
    return out;
}

void MailHtmlView::adopt(MailDocumentPtr document)
{
    adoptDocument(std::move(document));
    MailTextDocument *doc = mailDocument();
    connect(doc, &MailTextDocument::remoteImageWanted, fetcher_, &RemoteImageFetcher::request);
    // Asked for while the document was built, before anything listened.
    for (const QUrl &url : doc->wantedImages())
        fetcher_->request(url);
}

void MailHtmlView::refit()
{
    if (prepared_.isEmpty() && !preparing_)
        return;
    fireAndForget(render(prepared_, fitWidth(), ++generation_), QStringLiteral("E-posta gösterimi"));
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
    auto rendering = engine_.render(std::move(prepared), std::move(fit), setup());
    MailDocumentPtr document = co_await std::move(rendering);
    if (!self || generation != generation_ || !document)
        co_return;
    preparing_ = false;
    fittedWidth_ = width;
    QElapsedTimer gui;
    gui.start();
    adopt(std::move(document));
    mailDocument()->documentLayout()->documentSize(); // laid out to its end now, for the height
    lastLayoutNs_ = gui.nsecsElapsed();
    Q_EMIT shown();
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
