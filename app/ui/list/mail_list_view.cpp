/*
 * Maps pointer positions on the list to mails and parts of rows. The handlers find the row under a
 * point with indexAt, pass over group labels and ask the delegate for the geometry, so the view
 * holds no layout rules of its own. The hovered row is kept in the model, and a left release
 * becomes the rowAction signal. keepTopWhile wraps a change of the model so that the scroll
 * position follows a mail and not a pixel offset.
 */
#include "ui/list/mail_list_view.h"

#include "ui/list/mail_list_model.h"
#include "ui/list/mail_row_delegate.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolTip>

namespace {

// The read and flag tips name what a click will do, so an unread mail offers to be marked read. An
// empty result tells viewportEvent that no hover action lies there.
QString actionTip(RowAction action, const MailRow &row)
{
    switch (action) {
    case RowAction::toggleRead: return row.unread ? QStringLiteral("Okundu işaretle") : QStringLiteral("Okunmadı işaretle");
    case RowAction::toggleFlag: return row.flagged ? QStringLiteral("Bayrağı kaldır") : QStringLiteral("Bayrakla");
    case RowAction::trash: return QStringLiteral("Sil");
    default: return {};
    }
}

} // namespace

MailListView::MailListView(MailListModel *model, QWidget *parent)
    : QListView(parent), model_(model), delegate_(new MailRowDelegate(this))
{
    setObjectName(QStringLiteral("mail-list"));
    setAccessibleName(QStringLiteral("Mail listesi"));
    setModel(model);
    setItemDelegate(delegate_);
    setMouseTracking(true);
    // Labels and mails differ in height, so the view has to ask sizeHint for each row.
    setUniformItemSizes(false);
    // keepTopWhile adds pixel distances to the scroll bar's value, which holds only while the bar
    // counts pixels.
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(NoSelection);
    setEditTriggers(NoEditTriggers);
    setFrameShape(NoFrame);
    setFocusPolicy(Qt::StrongFocus); // a Tab stop of the working screen
    setSpacing(0);
    verticalScrollBar()->setSingleStep(24);
}

void MailListView::keepTopWhile(const std::function<void()> &change)
{
    const bool atTop = verticalScrollBar()->value() == 0;
    QString anchorKey;
    int anchorOffset = 0;
    if (!atTop) {
        const QModelIndex top = indexAt(QPoint(1, 1));
        if (top.isValid()) {
            // Anchor on a mail (group labels come and go with the mails around them).
            QModelIndex anchor = top;
            // When no mail follows, the label itself remains the anchor.
            for (int r = top.row(); r < model_->rowCount(); ++r) {
                if (!model_->rowAt(r).isGroup()) {
                    anchor = model_->index(r);
                    break;
                }
            }
            anchorKey = model_->rowAt(anchor.row()).key();
            // Negative when the row is partly scrolled off: one that starts 30 pixels above the
            // edge gives -30.
            anchorOffset = visualRect(anchor).top();
        }
    }
    change();
    if (atTop) {
        scrollToTop();
        return;
    }
    if (anchorKey.isEmpty())
        return;
    // Rows are matched by key because their numbers may have shifted. If the anchor has left the
    // list, the loop ends without touching the scroll position.
    for (int r = 0; r < model_->rowCount(); ++r) {
        if (model_->rowAt(r).key() != anchorKey)
            continue;
        // The view lays out lazily; lay out now so the anchor's place is known.
        executeDelayedItemsLayout();
        const int now = visualRect(model_->index(r)).top();
        // An anchor that stood at 10 and now lies at 150 raises the value by 140, which brings it
        // back to 10.
        verticalScrollBar()->setValue(verticalScrollBar()->value() + (now - anchorOffset));
        return;
    }
}

std::optional<std::pair<qint64, RowAction>> MailListView::actionAt(const QPoint &viewportPos) const
{
    const QModelIndex index = indexAt(viewportPos);
    if (!index.isValid() || model_->rowAt(index.row()).isGroup())
        return std::nullopt;
    const RowGeometry g = delegate_->geometry(visualRect(index), *model_, index.row());
    return std::pair{model_->rowAt(index.row()).mail.id, rowActionAt(g, delegate_->stateOf(*model_, index.row()), viewportPos)};
}

RowGeometry MailListView::geometryOf(qint64 mailId) const
{
    const int row = model_->rowOfMail(mailId);
    if (row < 0)
        return {};
    return delegate_->geometry(visualRect(model_->index(row)), *model_, row);
}

void MailListView::hoverAt(const QPoint &viewportPos)
{
    const QModelIndex index = indexAt(viewportPos);
    const bool mail = index.isValid() && !model_->rowAt(index.row()).isGroup();
    // Row -1 means no hover, so moving onto a label or the empty area clears the last one.
    model_->setHoveredRow(mail ? index.row() : -1);
}

void MailListView::mouseMoveEvent(QMouseEvent *event)
{
    hoverAt(event->position().toPoint());
    QListView::mouseMoveEvent(event);
}

void MailListView::mousePressEvent(QMouseEvent *event)
{
    // The view's own selection and dragging stay off; clicks are taken on release.
    event->accept();
}

// A double click also brings two releases, and each of them goes through mouseReleaseEvent as a
// click of its own.
void MailListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
}

void MailListView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    hoverAt(pos);
    if (const auto hit = actionAt(pos))
        Q_EMIT rowAction(hit->first, hit->second);
}

void MailListView::leaveEvent(QEvent *event)
{
    model_->setHoveredRow(-1);
    QListView::leaveEvent(event);
}

bool MailListView::viewportEvent(QEvent *event)
{
    // The pointer can leave the viewport for the scroll bar while still inside the widget, and the
    // hover has to end then too.
    if (event->type() == QEvent::Leave)
        model_->setHoveredRow(-1);
    if (event->type() != QEvent::ToolTip)
        return QListView::viewportEvent(event);
    const auto *help = static_cast<QHelpEvent *>(event);
    const QModelIndex index = indexAt(help->pos());
    QString tip;
    if (index.isValid() && !model_->rowAt(index.row()).isGroup()) {
        const MailRow &row = model_->rowAt(index.row()).mail;
        const RowGeometry g = delegate_->geometry(visualRect(index), *model_, index.row());
        const RowAction action = rowActionAt(g, delegate_->stateOf(*model_, index.row()), help->pos());
        tip = actionTip(action, row);
        // The AI tip belongs to the sparkle: the first 16 pixels of the upper of the two preview
        // lines.
        if (tip.isEmpty() && row.aiPreview && QRect(g.preview.topLeft(), QSize(16, g.preview.height() / 2)).contains(help->pos()))
            tip = QStringLiteral("Tolvi AI özeti");
    }
    // An empty tip also takes down one still showing from another part of the list.
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), tip, viewport());
    return true;
}
