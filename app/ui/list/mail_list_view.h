#pragma once
#include "core/export.h"
#include "ui/list/mail_row_layout.h"

#include <QListView>
#include <functional>

class MailListModel;
class MailRowDelegate;

// The scrolling list of the message list: one delegate paints every row; the view tracks the
// hovered row, turns clicks into row actions through the delegate's geometry, shows the tooltips
// of the hover actions, and keeps the top visible mail in place while the model changes.
class TOLVI_EXPORT MailListView : public QListView {
    Q_OBJECT
public:
    explicit MailListView(MailListModel *model, QWidget *parent = nullptr);

    MailListModel *listModel() const { return model_; }
    MailRowDelegate *rowDelegate() const { return delegate_; }

    // Runs change (which updates the model) so that the mail at the top of the viewport stays
    // where it was; at the very top of the list the view stays at the top, so new mail shows.
    void keepTopWhile(const std::function<void()> &change);
    // The action a click at a viewport point would take, and on which mail; nullopt off a mail.
    std::optional<std::pair<qint64, RowAction>> actionAt(const QPoint &viewportPos) const;
    // Where a part of a mail row lies, in viewport coordinates.
    RowGeometry geometryOf(qint64 mailId) const;

Q_SIGNALS:
    void rowAction(qint64 mailId, RowAction action);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void hoverAt(const QPoint &viewportPos);

    MailListModel *model_;
    MailRowDelegate *delegate_;
};
