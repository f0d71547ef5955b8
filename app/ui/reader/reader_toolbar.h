#pragma once
#include "core/export.h"
#include "ui/reader/reader_view_model.h"
#include "ui/view_model.h"

#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QMenu;
class QToolButton;
class WindowCommands;

// The reading pane's row of actions on the open mail. Its form follows its own width (the
// pane's): labelled compose buttons from 900, every action as its own button from 560, below
// that the delete button and "Diğer işlemler". Its buttons and menu entries run the window's
// commands (the open mail's); menus open without a nested event loop.
class TOLVI_EXPORT ReaderToolbar : public QWidget {
    Q_OBJECT
public:
    explicit ReaderToolbar(WindowCommands &commands, QWidget *parent = nullptr);

    void showSnapshot(const ReaderToolbarSnapshot &snapshot);
    int snapshotsApplied() const { return shown_.applied(); }
    ToolbarForm form() const { return form_; }
    // The menus as they open now (for the buttons and for tests).
    QMenu *moveMenu();
    QMenu *moreMenu();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // command: the window's command the button runs; tipFollowsCommand: its tooltip is the
    // command's text as it changes ("Bayrakla" / "Bayrağı kaldır").
    QToolButton *addButton(const QString &key, const QString &icon, const QString &text, const char *command = nullptr,
                           bool tipFollowsCommand = false);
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
    WindowCommands &commands_;
    Shown<ReaderToolbarSnapshot> shown_;
    ToolbarForm form_;
    QPointer<QMenu> menu_; // the menu open now
};
