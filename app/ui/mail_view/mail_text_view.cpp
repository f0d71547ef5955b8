#include "ui/mail_view/mail_text_view.h"

#include "render/layout_bounds.h"
#include "ui/mail_view/mail_text_document.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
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

void MailTextView::applyDefaultLineHeight()
{
    document_->applyLineHeight(style_.lineHeight);
}

void MailTextView::adoptDocument(MailDocumentPtr document)
{
    MailTextDocument *old = document_;
    document_ = document.release();
    document_->setParent(this);
    disconnect(old->documentLayout(), nullptr, this, nullptr);
    // Lays the document out at the viewport's width: the one layout it gets on this thread.
    setDocument(document_);
    connect(document_->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &MailTextView::followDocumentHeight);
    delete old;
    followDocumentHeight();
}

void MailTextView::followDocumentHeight()
{
    if (!heightFromSlices_)
        setDocumentHeight(document_->size().height());
}

void MailTextView::setDocumentHeight(qreal height)
{
    const int whole = int(std::ceil(height));
    if (whole == documentHeight_)
        return;
    documentHeight_ = whole;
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
        // Inside the card's padding, where the page's own wrapper would have been.
        if (const QColor &page = document_->pageBackground(); page.isValid()) {
            const int margin = int(document_->documentMargin());
            painter.fillRect(viewport()->rect().adjusted(margin, margin, -margin, -margin), page);
        }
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

QString MailTextView::plainText() const
{
    return layoutbounds::withoutBreaks(document()->toPlainText());
}

QMimeData *MailTextView::createMimeDataFromSelection() const
{
    QMimeData *data = QTextBrowser::createMimeDataFromSelection();
    // Reading the text first makes the data fill in all its formats, so the text set stays.
    data->setText(layoutbounds::withoutBreaks(data->text()));
    return data;
}
