/*
 * Lays out a signature's HTML in a QTextDocument at one fixed width and paints that document
 * scaled to the widget. A new signature arrives either laid out at once on the caller's thread or
 * through a coroutine that lays it out on a pool thread; both paths end in showDocument, which
 * swaps the document and asks for new geometry and a repaint. A generation number, raised by each
 * request, decides whether a finished background layout may still be shown. Resizing changes only
 * the scale, so text is not wrapped again.
 */
#include "ui/signature/signature_preview.h"

#include "core/pool_task.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QTextDocument>
#include <QThread>
#include <QUrl>
#include <cmath>

namespace {

// Its thread never ends: the fonts of a layout belong to the thread that made it (FreeType's
// faces of that thread), and a thread that ended would free them under the documents the
// window still draws.
QThreadPool &signaturePreviewPool()
{
    static QThreadPool *pool = newOwnPool(QStringLiteral("signature-previews"), 1, -1);
    return *pool;
}

// The document of a signature, laid out at the preview's width; made on any thread, it belongs
// to owner once made.
std::shared_ptr<QTextDocument> laidOutSignature(const QString &html, const QHash<QString, QByteArray> &images, QThread *owner)
{
    auto document = std::make_shared<QTextDocument>();
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    document->setDefaultFont(font);
    document->setDocumentMargin(0);
    document->setDefaultStyleSheet(QStringLiteral("body { color: #1F2937; }"));
    // Added before setHtml so that the names are known when the HTML is read and laid out; bytes
    // that do not decode as an image are skipped.
    for (auto it = images.cbegin(); it != images.cend(); ++it) {
        QImage image;
        if (image.loadFromData(it.value()))
            document->addResource(QTextDocument::ImageResource, QUrl(it.key()), image);
    }
    document->setHtml(html);
    document->setTextWidth(SignaturePreviewView::kLayoutWidth);
    // QTextDocument lays out lazily: without this call the work would fall to the first size or
    // paint on the window's thread.
    document->size(); // the layout itself, here
    // Qt lets an object be pushed only from the thread it lives in, so the move happens here and
    // not in the receiver.
    if (document->thread() != owner)
        document->moveToThread(owner);
    return document;
}

} // namespace

SignaturePreviewView::SignaturePreviewView(bool fill, QWidget *parent)
    : QWidget(parent), fill_(fill), document_(std::make_shared<QTextDocument>())
{
    // A thumbnail lets clicks through to the widget beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents, fill);
    setSignature({}, {});
    setSizePolicy(fill ? QSizePolicy::Ignored : QSizePolicy::Preferred, fill ? QSizePolicy::Ignored : QSizePolicy::Preferred);
}

SignaturePreviewView::~SignaturePreviewView() = default;

void SignaturePreviewView::setSignature(const QString &html, const QHash<QString, QByteArray> &images)
{
    html_ = html;
    ++generation_;
    // A superseded coroutine returns without touching this flag, so it is cleared here.
    layingOut_ = false;
    showDocument(laidOutSignature(html, images, thread()));
}

QCoro::Task<> SignaturePreviewView::layOutSignature(QString html, QHash<QString, QByteArray> images)
{
    html_ = html;
    const int generation = ++generation_;
    layingOut_ = true;
    // The widget may be deleted while the coroutine is suspended, so after co_await members are
    // reached through self alone.
    QPointer<SignaturePreviewView> self(this);
    QThread *owner = thread();
    auto job = runOnPool<std::shared_ptr<QTextDocument>>(
        signaturePreviewPool(), [html = std::move(html), images = std::move(images), owner] { return laidOutSignature(html, images, owner); });
    std::shared_ptr<QTextDocument> document = co_await std::move(job);
    // With two calls in a row the first holds generation 1 while the member is 2, so its document
    // is dropped and layingOut_ stays true for the second.
    if (!self || self->generation_ != generation)
        co_return;
    self->layingOut_ = false;
    self->showDocument(std::move(document));
}

void SignaturePreviewView::showDocument(std::shared_ptr<QTextDocument> document)
{
    document_ = std::move(document);
    updateGeometry();
    update();
}

double SignaturePreviewView::scale(int width) const
{
    // At 235 px the scale is 0.5; at 940 px it is 2 when filling and 1 otherwise.
    const double s = double(width) / kLayoutWidth;
    return fill_ ? s : std::min(1.0, s);
}

int SignaturePreviewView::heightForWidth(int width) const
{
    // Rounded up so that the last row is not cut: a document 201 high at scale 0.5 needs 101 px.
    return int(std::ceil(document_->size().height() * scale(width)));
}

QSize SignaturePreviewView::sizeHint() const
{
    if (fill_)
        return {120, 60};
    return {kLayoutWidth, int(std::ceil(document_->size().height()))};
}

void SignaturePreviewView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The height follows from the width, so the parent layout has to ask again.
    if (!fill_)
        updateGeometry();
}

void SignaturePreviewView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setClipRect(rect());
    const double s = scale(width());
    p.scale(s, s);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, QColor(0x1F, 0x29, 0x37));
    // The clip is in document units, before scaling: 235 px at scale 0.5 is 470 units.
    context.clip = QRectF(0, 0, width() / s, height() / s);
    document_->documentLayout()->draw(&p, context);
}
