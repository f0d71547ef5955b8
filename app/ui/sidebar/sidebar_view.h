#pragma once
#include "core/export.h"

#include <QListView>
#include <QPoint>
#include <QTimer>

class SidebarDelegate;
class SidebarModel;

// The scrolling list of the sidebar: one delegate paints every row; a click on a clickable row
// is reported by its index; a row's tooltip (an account's warning only over its icon) shows after
// the pointer has rested on it for 600 ms. It takes the focus: its current row is the keyboard's
// cursor, which the navigation keys move over the clickable rows (headings are passed over);
// Enter and Space report the row as a click would, Left and Right as a fold key. Its selection
// is the row of the list's source, and the cursor goes there when that row changes.
class TOLVI_EXPORT SidebarView : public QListView {
    Q_OBJECT
public:

    explicit SidebarView(SidebarModel *model, QWidget *parent = nullptr);

    SidebarModel *sidebarModel() const { return model_; }
    SidebarDelegate *rowDelegate() const { return delegate_; }
    // The tooltip of the point of the viewport; empty where none.
    QString toolTipAt(const QPoint &viewportPos) const;
    // Selects the model's selected row, and puts the cursor on it when that row's key changed
    // (or when there is no cursor).
    void showSelection();
    // Puts the cursor on row and brings it into view.
    void setCursorRow(int row);

Q_SIGNALS:
    void rowClicked(int row);
    void foldKey(int row, bool unfold); // Left (false) or Right (true)

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyboardSearch(const QString &search) override;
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
    QString shownSelected_; // the key of the selected row last shown
};
