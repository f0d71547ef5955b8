#include "ui/sidebar/sidebar_view.h"

#include "ui/screen_timings.h"
#include "ui/sidebar/sidebar_delegate.h"
#include "ui/sidebar/sidebar_model.h"

#include <QHelpEvent>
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
    setSelectionMode(NoSelection);
    setEditTriggers(NoEditTriggers);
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
    if (index.isValid() && model_->rowAt(index.row()).clickable())
        Q_EMIT rowClicked(index.row());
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
