#pragma once
#include "core/export.h"

#include <QListView>
#include <QPoint>
#include <QTimer>

class SidebarDelegate;
class SidebarModel;

// The scrolling list of the sidebar: one delegate paints every row; a click on a clickable row
// is reported by its index; a row's tooltip (an account's warning only over its icon) shows after
// the pointer has rested on it for 600 ms.
class TOLVI_EXPORT SidebarView : public QListView {
    Q_OBJECT
public:

    explicit SidebarView(SidebarModel *model, QWidget *parent = nullptr);

    SidebarModel *sidebarModel() const { return model_; }
    SidebarDelegate *rowDelegate() const { return delegate_; }
    // The tooltip of the point of the viewport; empty where none.
    QString toolTipAt(const QPoint &viewportPos) const;

Q_SIGNALS:
    void rowClicked(int row);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void restAt(const QPoint &viewportPos);
    void showRestingTip();

    SidebarModel *model_;
    SidebarDelegate *delegate_;
    QTimer tipTimer_;
    QPoint restPos_;
    QString restTip_;
};
