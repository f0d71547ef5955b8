#include "ui/list/mail_list_view.h"

#include "ui/list/mail_list_model.h"
#include "ui/list/mail_row_delegate.h"
#include "ui/widgets/list_keys.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolTip>

namespace {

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
    viewport()->setAttribute(Qt::WA_Hover);
    setUniformItemSizes(false);
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The selection is set from the state only; the view's own selecting stays out of the way.
    setSelectionMode(ExtendedSelection);
    setEditTriggers(NoEditTriggers);
    setAutoScroll(false);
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
            for (int r = top.row(); r < model_->rowCount(); ++r) {
                if (!model_->rowAt(r).isGroup()) {
                    anchor = model_->index(r);
                    break;
                }
            }
            anchorKey = model_->rowAt(anchor.row()).key();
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
    for (int r = 0; r < model_->rowCount(); ++r) {
        if (model_->rowAt(r).key() != anchorKey)
            continue;
        // The view lays out lazily; lay out now so the anchor's place is known.
        executeDelayedItemsLayout();
        const int now = visualRect(model_->index(r)).top();
        verticalScrollBar()->setValue(verticalScrollBar()->value() + (now - anchorOffset));
        return;
    }
}

std::optional<std::pair<qint64, RowAction>> MailListView::actionAt(const QPoint &viewportPos) const
{
    const QModelIndex index = indexAt(viewportPos);
    if (!index.isValid() || model_->rowAt(index.row()).isGroup())
        return std::nullopt;
    // The pointer is over the row it clicks: the row shows its hover actions.
    const RowGeometry g = delegate_->geometry(visualRect(index), *model_, index.row(), true);
    return std::pair{model_->rowAt(index.row()).mail.id, rowActionAt(g, delegate_->stateOf(*model_, index.row(), true), viewportPos)};
}

RowGeometry MailListView::geometryOf(qint64 mailId, bool hovered) const
{
    const int row = model_->rowOfMail(mailId);
    if (row < 0)
        return {};
    return delegate_->geometry(visualRect(model_->index(row)), *model_, row, hovered);
}

std::optional<qint64> MailListView::cursorMail() const
{
    const QModelIndex current = currentIndex();
    if (!current.isValid() || model_->rowAt(current.row()).isGroup())
        return std::nullopt;
    return model_->rowAt(current.row()).mail.id;
}

void MailListView::showState(std::optional<qint64> open, const QSet<qint64> &checked)
{
    const bool openMoved = open != shownOpen_;
    shownOpen_ = open;
    int cursor = currentIndex().isValid() ? currentIndex().row() : -1;
    const int openRow = open ? model_->rowOfMail(*open) : -1;
    if ((openMoved || cursor < 0) && openRow >= 0)
        cursor = openRow;
    QList<int> rows;
    for (qint64 id : checked)
        if (const int r = model_->rowOfMail(id); r >= 0)
            rows << r;
    if (checked.isEmpty() && openRow >= 0)
        rows << openRow;
    showListSelection(*this, cursor, rows);
    // A mail opened elsewhere (the palette, a notice) is brought into view.
    if (openMoved && openRow >= 0)
        scrollTo(model_->index(openRow));
}

void MailListView::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    if (const std::optional<int> target = navigationTarget(*this, event->key())) {
        event->accept();
        if (*target < 0)
            return;
        const int from = currentIndex().isValid() ? currentIndex().row() : *target;
        const bool extend = mods.testFlag(Qt::ShiftModifier);
        if (!extend)
            anchorRow_ = -1;
        else if (anchorRow_ < 0)
            anchorRow_ = from;
        const QModelIndex to = model_->index(*target);
        selectionModel()->setCurrentIndex(to, QItemSelectionModel::NoUpdate);
        scrollTo(to);
        const CursorMove how = extend ? CursorMove::extend : mods.testFlag(Qt::ControlModifier) ? CursorMove::cursorOnly : CursorMove::plain;
        Q_EMIT cursorMoved(model_->rowAt(*target).mail.id, how, extend ? model_->mailsBetween(anchorRow_, *target) : QList<qint64>());
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        event->accept();
        Q_EMIT checkAllKey();
        return;
    }
    const std::optional<qint64> mail = cursorMail();
    switch (event->key()) {
    case Qt::Key_Space:
        if (mail && (mods & ~Qt::ControlModifier) == Qt::NoModifier) {
            event->accept();
            Q_EMIT checkKey(*mail);
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (mail && mods == Qt::NoModifier) {
            event->accept();
            Q_EMIT openKey(*mail);
            return;
        }
        break;
    default: break;
    }
    QListView::keyPressEvent(event);
}

void MailListView::paintEvent(QPaintEvent *event)
{
    QListView::paintEvent(event);
    Q_EMIT painted();
}

void MailListView::keyboardSearch(const QString &)
{
    // Typing does not move the cursor: letters belong to the window's keys and the search field.
}

void MailListView::mouseMoveEvent(QMouseEvent *event)
{
    // No drag selection; the hover comes to the delegate from the view's hover events.
    event->accept();
}

void MailListView::mousePressEvent(QMouseEvent *event)
{
    // The press is the view's own (no selecting, no dragging); it takes the focus as any click.
    if (event->button() == Qt::LeftButton)
        setFocus(Qt::MouseFocusReason);
    // The view's own selection and dragging stay off; clicks are taken on release.
    event->accept();
}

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
    if (const auto hit = actionAt(pos)) {
        // The cursor follows the pointer.
        anchorRow_ = -1;
        selectionModel()->setCurrentIndex(model_->index(model_->rowOfMail(hit->first)), QItemSelectionModel::NoUpdate);
        Q_EMIT rowAction(hit->first, hit->second);
    }
}

bool MailListView::viewportEvent(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QListView::viewportEvent(event);
    const auto *help = static_cast<QHelpEvent *>(event);
    const QModelIndex index = indexAt(help->pos());
    QString tip;
    if (index.isValid() && !model_->rowAt(index.row()).isGroup()) {
        const MailRow &row = model_->rowAt(index.row()).mail;
        const RowGeometry g = delegate_->geometry(visualRect(index), *model_, index.row(), true);
        const RowAction action = rowActionAt(g, delegate_->stateOf(*model_, index.row(), true), help->pos());
        tip = actionTip(action, row);
        if (tip.isEmpty() && row.aiPreview && QRect(g.preview.topLeft(), QSize(16, g.preview.height() / 2)).contains(help->pos()))
            tip = QStringLiteral("Tolvi AI özeti");
    }
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), tip, viewport());
    return true;
}
