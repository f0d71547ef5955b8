#pragma once
#include "core/export.h"
#include "ui/list/mail_row_layout.h"

#include <QListView>
#include <QSet>
#include <functional>
#include <optional>

class MailListModel;
class MailRowDelegate;

// The scrolling list of the message list: one delegate paints every row (the hovered one from
// the style option); the view turns clicks into row actions through the delegate's geometry,
// shows the tooltips of the hover actions, and keeps the top visible mail in place while the
// model changes. It takes the focus; its current row is the keyboard's cursor and its selection
// shows the checked mails, or the open one: navigation keys move the cursor over the mails (group
// labels are passed over) and report it, Space and Enter report the mail under it. What a move
// does is the view model's; the state's answer comes back through showState.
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
    // Where a part of a mail row lies, in viewport coordinates, as painted with the pointer over
    // it (hover actions) or not.
    RowGeometry geometryOf(qint64 mailId, bool hovered = true) const;
    // Puts the cursor on the open mail when that changed (or when there is no cursor) and selects
    // the checked mails, or else the open one.
    void showState(std::optional<qint64> open, const QSet<qint64> &checked);
    // The mail under the cursor; nullopt when the cursor is on none.
    std::optional<qint64> cursorMail() const;

Q_SIGNALS:
    void rowAction(qint64 mailId, RowAction action);
    // A navigation key moved the cursor onto mailId; range: the mails from where a Shift move
    // began to it (empty unless extending).
    void cursorMoved(qint64 mailId, CursorMove how, const QList<qint64> &range);
    void checkKey(qint64 mailId);  // Space
    void openKey(qint64 mailId);   // Enter
    void checkAllKey();            // the platform's select-all keys
    void painted();                // after each paint of the rows

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyboardSearch(const QString &search) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    MailListModel *model_;
    MailRowDelegate *delegate_;
    std::optional<qint64> shownOpen_;
    int anchorRow_ = -1; // where the current Shift move began

};
