#include "ui/mail_view/mail_text_view.h"

#include "core/link_scheme.h"
#include "core/neutral_name.h"
#include "core/text_clip.h"
#include "net/host_domain.h"
#include "render/block_split.h"
#include "render/layout_bounds.h"
#include "ui/mail_view/mail_text_document.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <cmath>

namespace {

// Enough to read an address by; the rest of a long text adds nothing to the decision.
constexpr qsizetype kMaxAnchorText = 2048;
constexpr qsizetype kMaxToolTip = 400;
// A large document is laid out beyond its first screen in slices of about this much time, each
// in its own turn of the event loop. Asking for a block's place lays the document out up to it:
// every few blocks or characters (blocks are at most layoutbounds::kMaxBlockLength long) is
// often enough to keep to the slice.
constexpr qint64 kLayoutSliceNs = 8'000'000;
constexpr int kBlocksPerStep = 16;
constexpr int kCharsPerStep = layoutbounds::kMaxBlockLength;

// Holds back the timers of a document layout while the view lays it out in slices: left alone,
// QTextDocument lays the rest out in steps that double each time, the last ones long enough to
// stall the window.
class TimerBlocker : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *, QEvent *event) override { return event->type() == QEvent::Timer; }
};

} // namespace

MailViewStyle MailViewStyle::defaults()
{
    return MailViewStyle();
}

MailTextView::MailTextView(QWidget *parent)
    : QTextBrowser(parent), document_(new MailTextDocument(this)), timerBlocker_(new TimerBlocker(this))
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
        const QString text = pendingText_;
        pendingHref_.clear();
        pendingText_.clear();
        Q_EMIT linkActivated(href, text);
    });
    connect(document_->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &MailTextView::followDocumentHeight);
    setViewStyle(MailViewStyle::defaults());
}

void MailTextView::setViewStyle(const MailViewStyle &style)
{
    style_ = style;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, style.text);
    palette.setColor(QPalette::Base, style.card);
    if (style.link.isValid())
        palette.setColor(QPalette::Link, style.link);
    setPalette(palette);
    viewStyleChanged();
    viewport()->update();
}

void MailTextView::viewStyleChanged()
{
    QFont font = style_.font;
    if (font.pixelSize() <= 0)
        font.setPixelSize(14);
    document_->setDefaultFont(font);
    document_->setDocumentMargin(style_.padding);
    applyDefaultLineHeight();
}

void MailTextView::applyDefaultLineHeight()
{
    document_->applyLineHeight(style_.lineHeight);
}

void MailTextView::adoptDocument(MailDocumentPtr document, bool sliced)
{
    sliceBlock_ = QTextBlock(); // of the document that goes
    ++sliceToken_;
    setHeightFromSlices(sliced);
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

void MailTextView::present(MailDocumentPtr document, Presentation how)
{
    QElapsedTimer gui;
    gui.start();
    slices_ = 1;
    const bool sliced = how == Presentation::sliced;
    adopt(std::move(document), sliced); // lays the first screen out
    if (!sliced) {
        setDocumentHeight(document_->documentLayout()->documentSize().height());
        lastLayoutNs_ = firstSliceNs_ = gui.nsecsElapsed();
        Q_EMIT firstScreenShown();
        if (how == Presentation::whole)
            Q_EMIT shown();
        return;
    }
    document_->documentLayout()->installEventFilter(timerBlocker_);
    sliceBlock_ = document_->begin();
    lastLayoutNs_ = firstSliceNs_ = gui.nsecsElapsed();
    const int token = sliceToken_;
    QTimer::singleShot(0, this, [this, token] { layOutSlice(token); });
    Q_EMIT firstScreenShown();
}

void MailTextView::layOutSlice(int token)
{
    if (token != sliceToken_ || !sliceBlock_.isValid())
        return;
    QElapsedTimer slice;
    slice.start();
    ++slices_;
    QAbstractTextDocumentLayout *layout = document_->documentLayout();
    qreal bottom = 0;
    while (sliceBlock_.isValid() && slice.nsecsElapsed() < kLayoutSliceNs) {
        int chars = sliceBlock_.length();
        for (int skip = 0; skip < kBlocksPerStep && chars < kCharsPerStep && sliceBlock_.next().isValid(); ++skip) {
            sliceBlock_ = sliceBlock_.next();
            chars += sliceBlock_.length();
        }
        bottom = std::max(bottom, layout->blockBoundingRect(sliceBlock_).bottom());
        sliceBlock_ = sliceBlock_.next();
    }
    lastLayoutNs_ += slice.nsecsElapsed();
    if (!sliceBlock_.isValid()) {
        finishLayout();
        return;
    }
    setDocumentHeight(bottom + document_->documentMargin());
    QTimer::singleShot(0, this, [this, token] { layOutSlice(token); });
}

void MailTextView::finishLayout()
{
    QElapsedTimer rest;
    rest.start();
    document_->documentLayout()->removeEventFilter(timerBlocker_);
    setHeightFromSlices(false);
    setDocumentHeight(document_->size().height()); // laid out already: no cost
    lastLayoutNs_ += rest.nsecsElapsed();
    Q_EMIT shown();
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

int MailTextView::positionAt(QPoint viewportPos) const
{
    const QPointF inDocument = QPointF(viewportPos) + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    return document_->documentLayout()->hitTest(inDocument, Qt::ExactHit);
}

QString MailTextView::anchorTextAt(int position, const QString &href) const
{
    if (position < 0 || href.isEmpty())
        return {};
    // The anchor's fragments in its block: a run of neighbours with the same href (markup inside
    // an anchor splits it), of which the one holding the position is the anchor clicked.
    QString run;
    bool holds = false;
    const QTextBlock block = document_->findBlock(position);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.charFormat().anchorHref() != href) {
            if (holds)
                break;
            run.clear();
            continue;
        }
        if (run.size() < kMaxAnchorText)
            run += fragment.text();
        holds = holds || (position >= fragment.position() && position <= fragment.position() + fragment.length());
    }
    return holds ? run.left(kMaxAnchorText) : QString();
}

QString shownLinkTarget(const QString &href)
{
    if (href.isEmpty())
        return {};
    const QString link = cleanLink(href);
    const QUrl url(link);
    if (!url.isValid())
        return clipMarked(neutralName(link), kMaxToolTip);
    QString shown = url.toDisplayString();
    // QUrl decodes a host by its list of top-level domains; the host is shown by its letters.
    const QString decodedHost = url.host(QUrl::PrettyDecoded);
    const QString wantedHost = shownHostName(url.host(QUrl::FullyEncoded));
    const QString authority =
        url.toDisplayString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemovePort);
    if (!decodedHost.isEmpty() && wantedHost != decodedHost && authority.endsWith(decodedHost)
        && shown.startsWith(authority))
        shown = authority.chopped(decodedHost.size()) + wantedHost + shown.mid(authority.size());
    return clipMarked(neutralName(shown), kMaxToolTip);
}

QString MailTextView::linkToolTipAt(QPoint viewportPos) const
{
    return shownLinkTarget(anchorAt(viewportPos));
}

bool MailTextView::viewportEvent(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QTextBrowser::viewportEvent(event);
    // Ours only: the mail's title of an element would tell the user whatever the sender wanted.
    auto *help = static_cast<QHelpEvent *>(event);
    const QString tip = linkToolTipAt(help->pos());
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), tip, viewport());
    return true;
}

void MailTextView::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    pendingHref_ = anchorAt(pos);
    pendingText_ = anchorTextAt(positionAt(pos), pendingHref_);
    QTextBrowser::mouseReleaseEvent(event);
    pendingHref_.clear();
    pendingText_.clear();
}

void MailTextView::keyPressEvent(QKeyEvent *event)
{
    const QTextCursor cursor = textCursor();
    if (cursor.hasSelection()) {
        QTextCursor probe(document_);
        probe.setPosition(cursor.selectionStart() + 1);
        pendingHref_ = probe.charFormat().anchorHref();
        pendingText_ = anchorTextAt(probe.position(), pendingHref_);
    }
    QTextBrowser::keyPressEvent(event);
    pendingHref_.clear();
    pendingText_.clear();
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
