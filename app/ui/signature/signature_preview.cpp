#include "ui/signature/signature_preview.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QTextDocument>
#include <QUrl>
#include <cmath>

SignaturePreviewView::SignaturePreviewView(bool fill, QWidget *parent)
    : QWidget(parent), fill_(fill), document_(std::make_unique<QTextDocument>())
{
    setAttribute(Qt::WA_TransparentForMouseEvents, fill);
    setSignature({}, {});
    setSizePolicy(fill ? QSizePolicy::Ignored : QSizePolicy::Preferred, fill ? QSizePolicy::Ignored : QSizePolicy::Preferred);
}

SignaturePreviewView::~SignaturePreviewView() = default;

void SignaturePreviewView::setSignature(const QString &html, const QHash<QString, QImage> &images)
{
    html_ = html;
    document_ = std::make_unique<QTextDocument>();
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    document_->setDefaultFont(font);
    document_->setDocumentMargin(0);
    document_->setDefaultStyleSheet(QStringLiteral("body { color: #1F2937; }"));
    for (auto it = images.cbegin(); it != images.cend(); ++it)
        document_->addResource(QTextDocument::ImageResource, QUrl(it.key()), it.value());
    document_->setHtml(html);
    document_->setTextWidth(kLayoutWidth);
    updateGeometry();
    update();
}

double SignaturePreviewView::scale(int width) const
{
    const double s = double(width) / kLayoutWidth;
    return fill_ ? s : std::min(1.0, s);
}

int SignaturePreviewView::heightForWidth(int width) const
{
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
    context.clip = QRectF(0, 0, width() / s, height() / s);
    document_->documentLayout()->draw(&p, context);
}
