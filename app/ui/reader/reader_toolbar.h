#pragma once
#include "core/export.h"
#include "ui/reader/reader_view_model.h"

#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QMenu;
class QToolButton;

// The reading pane's row of actions on the open mail. Its form follows its own width (the
// pane's): labelled compose buttons from 900, every action as its own button from 560, below
// that the delete button and "Diğer işlemler". Menus open without a nested event loop.
class TOLVI_EXPORT ReaderToolbar : public QWidget {
    Q_OBJECT
public:
    enum class Action { reply, replyAll, forward, aiDraft, browser, archive, flag, unread, trash };

    explicit ReaderToolbar(QWidget *parent = nullptr);

    void update(const ReaderViewModel &model);
    ToolbarForm form() const { return form_; }
    // The menus as they open now (for the buttons and for tests).
    QMenu *moveMenu();
    QMenu *moreMenu();

Q_SIGNALS:
    void triggered(ReaderToolbar::Action action);
    void moveRequested(const MailFolder &folder);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QToolButton *addButton(const QString &key, const QString &icon, const QString &text);
    QMenu *buildMenu(const QList<ReaderMenuItem> &items, const QString &key);
    void popUp(QToolButton *button, QMenu *menu);
    void applyForm();
    void restyle();

    QHBoxLayout *row_;
    QList<QToolButton *> compose_;
    QToolButton *browser_;
    QToolButton *move_;
    QToolButton *archive_;
    QToolButton *flag_;
    QToolButton *unread_;
    QToolButton *trash_;
    QToolButton *more_;
    QList<ReaderMenuItem> moveItems_;
    QList<ReaderMenuItem> moreItems_;
    bool hasArchive_ = false;
    bool flagged_ = false;
    ToolbarForm form_;
    QPointer<QMenu> menu_; // the menu open now
};
