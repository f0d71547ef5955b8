#pragma once
#include "core/export.h"

#include <QHash>
#include <QWidget>

class QMenu;
class QToolButton;
class RichTextController;

// The body's formatting toolbar (stable key "compose-toolbar"): the controller's commands in six
// groups with a divider between them, in rows that wrap. Buttons follow their command's checked
// and enabled state; font size, the two colours and the heading style open a menu. Buttons are
// reached by Tab and do not take the focus from the body when clicked.
class TOLVI_EXPORT RichToolbar : public QWidget {
    Q_OBJECT
public:
    explicit RichToolbar(RichTextController *controller, QWidget *parent = nullptr);

    // The button of a command id ("bold", "heading" …); null for none.
    QToolButton *button(const QString &id) const { return buttons_.value(id); }
    // The menu a drop-down button opens (made when opened).
    QMenu *openMenu(const QString &id);

protected:
    void changeEvent(QEvent *event) override;

private:
    QToolButton *addButton(const QString &id);
    void addDivider();
    void paintIcons();
    void follow();
    QMenu *colorMenu(const QString &key);

    RichTextController *controller_;
    QHash<QString, QToolButton *> buttons_;
    QMenu *menu_ = nullptr;
};
