#include "ui/mail_view/mail_text_view.h"

#include "ui/mail_view/mail_text_document.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <cmath>

MailViewStyle MailViewStyle::defaults()
{
    return MailViewStyle();
}

MailTextView::MailTextView(QWidget *parent) : QTextBrowser(parent), document_(new MailTextDocument(this))
{
    setDocument(document_);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        const QString href = pendingHref_.isEmpty() ? url.toString() : pendingHref_;
        pendingHref_.clear();
        Q_EMIT linkActivated(href);
    });
    connect(document_->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &MailTextView::followDocumentHeight);
    setViewStyle(MailViewStyle::defaults());
}

void MailTextView::setViewStyle(const MailViewStyle &style)
{
    style_ = style;
    QFont font = style.font;
    if (font.pixelSize() <= 0)
        font.setPixelSize(14);
    document_->setDefaultFont(font);
    document_->setDocumentMargin(style.padding);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, style.text);
    palette.setColor(QPalette::Base, style.card);
    if (style.link.isValid())
        palette.setColor(QPalette::Link, style.link);
    setPalette(palette);
    applyDefaultLineHeight();
    viewStyleChanged();
    viewport()->update();
}

namespace {

bool holdsImage(const QTextBlock &block)
{
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        if (it.fragment().charFormat().isImageFormat())
            return true;
    }
    return false;
}

} // namespace

void MailTextView::applyDefaultLineHeight()
{
    const qreal height = style_.lineHeight * 100;
    QTextCursor cursor(document_);
    cursor.beginEditBlock();
    for (QTextBlock block = document_->begin(); block.isValid(); block = block.next()) {
        // QTextDocument scales a whole line by a proportional height, images included (a
        // browser only spaces the text), so lines with an image keep a single height.
        const QTextBlockFormat::LineHeightTypes type = QTextBlockFormat::LineHeightTypes(block.blockFormat().lineHeightType());
        QTextBlockFormat format;
        if (holdsImage(block)) {
            if (type != QTextBlockFormat::ProportionalHeight)
                continue;
            format.setLineHeight(100, QTextBlockFormat::SingleHeight);
        } else if (type == QTextBlockFormat::SingleHeight) {
            format.setLineHeight(height, QTextBlockFormat::ProportionalHeight);
        } else {
            continue;
        }
        cursor.setPosition(block.position());
        cursor.mergeBlockFormat(format);
    }
    cursor.endEditBlock();
}

void MailTextView::followDocumentHeight()
{
    const int height = int(std::ceil(document_->size().height()));
    if (height == documentHeight_)
        return;
    documentHeight_ = height;
    // The vertical size policy is Fixed: the layout around gives the view its size hint.
    updateGeometry();
}

QSize MailTextView::sizeHint() const
{
    return {QTextBrowser::sizeHint().width(), documentHeight_ + 2 * frameWidth()};
}

QSize MailTextView::minimumSizeHint() const
{
    return {0, documentHeight_ + 2 * frameWidth()};
}

void MailTextView::paintEvent(QPaintEvent *event)
{
    {
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(style_.card);
        painter.drawRoundedRect(QRectF(viewport()->rect()), style_.radius, style_.radius);
    }
    QTextBrowser::paintEvent(event);
}

void MailTextView::mouseReleaseEvent(QMouseEvent *event)
{
    pendingHref_ = anchorAt(event->position().toPoint());
    QTextBrowser::mouseReleaseEvent(event);
    pendingHref_.clear();
}

void MailTextView::keyPressEvent(QKeyEvent *event)
{
    const QTextCursor cursor = textCursor();
    if (cursor.hasSelection()) {
        QTextCursor probe(document_);
        probe.setPosition(cursor.selectionStart() + 1);
        pendingHref_ = probe.charFormat().anchorHref();
    }
    QTextBrowser::keyPressEvent(event);
    pendingHref_.clear();
}
