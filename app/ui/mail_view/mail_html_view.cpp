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
    connect(mailDocument(), &MailTextDocument::remoteImageWanted, fetcher_, &RemoteImageFetcher::request);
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
    fetcher_->reset();
    remoteSizes_.clear();
    refitTimer_.stop();
    MailTextDocument *doc = mailDocument();
    doc->clear();
    doc->resetImages();
    doc->setInlineImages(std::move(inlineImages));
    doc->setRemoteAllowed(remoteAllowed);
    preparing_ = true;
    fireAndForget(render(prepared_, fitWidth(), ++generation_), QStringLiteral("E-posta gösterimi"));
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
    auto rendering = engine_.render(std::move(prepared), std::move(fit));
    const QString html = co_await std::move(rendering);
    if (!self || generation != generation_)
        co_return;
    preparing_ = false;
    fittedWidth_ = width;
    QElapsedTimer gui;
    gui.start();
    mailDocument()->setHtml(html);
    applyDefaultLineHeight();
    mailDocument()->documentLayout()->documentSize(); // lays it out now, for the height
    lastLayoutNs_ = gui.nsecsElapsed();
    Q_EMIT shown();
}

void MailHtmlView::resizeEvent(QResizeEvent *event)
{
    MailTextView::resizeEvent(event);
    if (event->size().width() != event->oldSize().width() && fittedWidth_ != 0 && fitWidth() != fittedWidth_)
        refitTimer_.start();
}
