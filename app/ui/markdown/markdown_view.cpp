/*
 * Shows a built document as a text browser whose height follows its width, so the layout around it
 * makes room and no vertical scroll bar is needed. setBuild swaps the document and empties the
 * size caches; heightForWidth and sizeHint fill them again by laying the document out at trial
 * widths. Painting has two passes: code boxes and rules first, then the base class draws the text
 * over them.
 */
#include "ui/markdown/markdown_view.h"

#include "render/layout_bounds.h"

#include <QAbstractTextDocumentLayout>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextFrame>
#include <cmath>

namespace {
constexpr int kCodeRadius = 8;
constexpr int kMinimumWidth = 40;
} // namespace

MarkdownView::MarkdownView(QWidget *parent) : QTextBrowser(parent)
{
    setFrameShape(QFrame::NoFrame);
    // A click then only emits anchorClicked; an href here is an index into links, not an address
    // to load.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
    setContextMenuPolicy(Qt::NoContextMenu);
    // Not a text field: no fill, border or padding of its own.
    setProperty("flat", true);
    viewport()->setAutoFillBackground(false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void MarkdownView::setBuild(QTextDocument *doc, MarkdownBuild build, QColor codeFill, QColor rule)
{
    // The first document belongs to the text control, which deletes it itself; ours go here.
    QTextDocument *old = document();
    // Read before setDocument, because the text control may delete its own document there and old
    // would dangle.
    const bool ours = old && old->parent() == this;
    setDocument(doc);
    if (ours)
        delete old;
    build_ = std::move(build);
    codeFill_ = std::move(codeFill);
    rule_ = std::move(rule);
    // -1 marks a cache as empty; cachedHeight_ may stay stale, as it is read only when the width
    // matches.
    cachedWidth_ = -1;
    naturalWidth_ = -1;
    updateGeometry();
    viewport()->update();
}

// Const, yet it lays out the shared document anew: without the way back, a visible view would
// paint lines wrapped at the trial width.
QSizeF MarkdownView::measure(qreal width) const
{
    QTextDocument *doc = document();
    const qreal own = viewport()->width();
    doc->setTextWidth(width);
    const QSizeF size = doc->size();
    // A view not shown yet is laid out when it gets its size.
    if (width != own && isVisible())
        doc->setTextWidth(own);
    return size;
}

int MarkdownView::heightForWidth(int width) const
{
    if (width == cachedWidth_)
        return cachedHeight_;
    // Kept at 1 or more, since a text width of -1 would turn wrapping off.
    const int inner = std::max(1, width - 2 * frameWidth());
    const QSizeF size = measure(inner);
    int height = int(std::ceil(size.height())) + 2 * frameWidth();
    // Content that can't wrap comes out wider than asked and needs room for the horizontal bar.
    // Half a pixel is let pass: at inner 300, a width of 300.4 adds nothing, 301 does.
    if (size.width() > inner + 0.5)
        height += horizontalScrollBar()->sizeHint().height();
    cachedWidth_ = width;
    cachedHeight_ = height;
    return height;
}

QSize MarkdownView::sizeHint() const
{
    if (naturalWidth_ < 0) {
        // Laid out without wrapping: the widest line is the width the text would like.
        const qreal own = document()->textWidth();
        document()->setTextWidth(-1);
        naturalWidth_ = document()->idealWidth();
        document()->setTextWidth(isVisible() ? viewport()->width() : own);
    }
    // Rounded up with a spare pixel so the widest line still fits: without a frame, 212.3 gives
    // 214.
    const int width = std::max(kMinimumWidth, int(std::ceil(naturalWidth_)) + 2 * frameWidth() + 1);
    return {width, heightForWidth(width)};
}

QMimeData *MarkdownView::createMimeDataFromSelection() const
{
    QMimeData *data = QTextBrowser::createMimeDataFromSelection();
    data->setText(layoutbounds::withoutBreaks(data->text()));
    return data;
}

QSize MarkdownView::minimumSizeHint() const
{
    return {kMinimumWidth, 0};
}

void MarkdownView::resizeEvent(QResizeEvent *event)
{
    QTextBrowser::resizeEvent(event);
    // The layout may give a height other than asked (a fixed-height tile): scroll nothing then.
    verticalScrollBar()->setValue(0);
}

void MarkdownView::paintEvent(QPaintEvent *event)
{
    {
        // This painter must end before the base class opens its own on the viewport, hence the
        // inner scope.
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
        QAbstractTextDocumentLayout *layout = document()->documentLayout();
        // Fills reach the visible right edge even when scrolled: a viewport of 400 scrolled by 150
        // needs 550, but a document 700 wide gives 700.
        const qreal fullWidth = std::max<qreal>(viewport()->width() + horizontalScrollBar()->value(), document()->size().width());
        painter.setPen(Qt::NoPen);
        painter.setBrush(codeFill_);
        // Only the top level holds code boxes and rules.
        for (QTextFrame::iterator it = document()->rootFrame()->begin(); !it.atEnd(); ++it) {
            if (QTextFrame *frame = it.currentFrame()) {
                const QTextFrameFormat format = frame->frameFormat();
                if (!format.boolProperty(kMarkdownCodeProperty))
                    continue;
                const QRectF box = layout->frameBoundingRect(frame);
                // The bounding rectangle includes the frame's margins, which stay unfilled.
                const qreal top = box.top() + format.topMargin();
                const qreal bottom = box.bottom() - format.bottomMargin();
                painter.drawRoundedRect(QRectF(0, top, fullWidth, bottom - top), kCodeRadius, kCodeRadius);
            } else if (it.currentBlock().blockFormat().boolProperty(kMarkdownRuleProperty)) {
                const QRectF line = layout->blockBoundingRect(it.currentBlock());
                // A whole pixel row keeps the line sharp under antialiasing: a centre at 20.5 is
                // drawn at 20.
                painter.fillRect(QRectF(0, std::floor(line.center().y()), fullWidth, 1), rule_);
            }
        }
    }
    QTextBrowser::paintEvent(event);
}
