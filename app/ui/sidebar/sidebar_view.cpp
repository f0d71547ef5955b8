#include "ui/sidebar/sidebar_view.h"

#include "ui/screen_timings.h"
#include "ui/sidebar/sidebar_delegate.h"
#include "ui/sidebar/sidebar_model.h"
#include "ui/widgets/list_keys.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolTip>

SidebarView::SidebarView(SidebarModel *model, QWidget *parent)
    : QListView(parent), model_(model), delegate_(new SidebarDelegate(this))
{
    setObjectName(QStringLiteral("sidebar-list"));
    setAccessibleName(QStringLiteral("Kenar çubuğu"));
    setModel(model);
    setItemDelegate(delegate_);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    setUniformItemSizes(false);
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The selection is set from the state only.
    setSelectionMode(SingleSelection);
    setEditTriggers(NoEditTriggers);
    setAutoScroll(false);
    setFrameShape(NoFrame);
    setFocusPolicy(Qt::StrongFocus); // a Tab stop of the working screen
    setSpacing(0);
    verticalScrollBar()->setSingleStep(24);
    // Transparent: the sidebar paints its own surface behind the list.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setProperty("flat", true);
    tipTimer_.setSingleShot(true);
    tipTimer_.setInterval(ScreenTimings::current().restingTipDelay);
    connect(&tipTimer_, &QTimer::timeout, this, &SidebarView::showRestingTip);
}

QString SidebarView::toolTipAt(const QPoint &viewportPos) const
{
    const QModelIndex index = indexAt(viewportPos);
    if (!index.isValid())
        return {};
    const SidebarRow &row = model_->rowAt(index.row());
    if (!row.tooltip)
        return {};
    if (row.kind == SidebarRow::Kind::account
        && !delegate_->geometry(visualRect(index), row).warning.adjusted(-2, -2, 2, 2).contains(viewportPos))
        return {};
    return *row.tooltip;
}

void SidebarView::showSelection()
{
    const int selected = model_->selectedRow();
    const QString key = selected >= 0 ? model_->rowAt(selected).key : QString();
    int cursor = currentIndex().isValid() ? currentIndex().row() : -1;
    if ((key != shownSelected_ || cursor < 0) && selected >= 0)
        cursor = selected;
    shownSelected_ = key;
    showListSelection(*this, cursor, selected >= 0 ? QList<int>{selected} : QList<int>());
}

void SidebarView::setCursorRow(int row)
{
    if (row < 0 || row >= model_->rowCount())
        return;
    const QModelIndex at = model_->index(row);
    selectionModel()->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
    scrollTo(at);
}

void SidebarView::keyPressEvent(QKeyEvent *event)
{
    if (const std::optional<int> target = navigationTarget(*this, event->key())) {
        event->accept();
        setCursorRow(*target);
        return;
    }
    const QModelIndex current = currentIndex();
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (current.isValid() && plain) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            event->accept();
            if (model_->rowAt(current.row()).clickable())
                Q_EMIT rowClicked(current.row());
            return;
        case Qt::Key_Left:
        case Qt::Key_Right:
            event->accept();
            Q_EMIT foldKey(current.row(), event->key() == Qt::Key_Right);
            return;
        default: break;
        }
    }
    QListView::keyPressEvent(event);
}

void SidebarView::keyboardSearch(const QString &)
{
    // Typing does not move the cursor: letters belong to the window's keys.
}

void SidebarView::restAt(const QPoint &viewportPos)
{
    const QString tip = toolTipAt(viewportPos);
    restPos_ = viewportPos;
    if (tip == restTip_ && (tipTimer_.isActive() || QToolTip::isVisible()))
        return;
    restTip_ = tip;
    QToolTip::hideText();
    if (tip.isEmpty())
        tipTimer_.stop();
    else
        tipTimer_.start();
}

void SidebarView::showRestingTip()
{
    if (!restTip_.isEmpty() && viewport()->underMouse())
        QToolTip::showText(viewport()->mapToGlobal(restPos_), restTip_, viewport());
}

void SidebarView::mouseMoveEvent(QMouseEvent *event)
{
    restAt(event->position().toPoint());
    QListView::mouseMoveEvent(event);
}

void SidebarView::mousePressEvent(QMouseEvent *event)
{
    // The press is the view's own (no selecting); it takes the focus as any click.
    if (event->button() == Qt::LeftButton)
        setFocus(Qt::MouseFocusReason);
    // The view's own selection stays off; clicks are taken on release.
    event->accept();
}

void SidebarView::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
}

void SidebarView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && model_->rowAt(index.row()).clickable()) {
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        Q_EMIT rowClicked(index.row());
    }
}

bool SidebarView::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ToolTip:
        // The rows keep their own delay; the style's shorter one is not used here.
        return true;
    case QEvent::Leave:
        tipTimer_.stop();
        restTip_.clear();
        QToolTip::hideText();
        break;
    default: break;
    }
    return QListView::viewportEvent(event);
}
