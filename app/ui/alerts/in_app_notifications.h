#pragma once
#include "core/export.h"

#include <QWidget>

// The layer of the in-app alert cards over the main window's content: the child fills it, and
// the cards (shown in its bottom-right corner) lie above the child. No cards come yet: the
// notifier of this build presents none in the window.
class TOLVI_EXPORT InAppNotifications : public QWidget {
    Q_OBJECT
public:
    explicit InAppNotifications(QWidget *child, QWidget *parent = nullptr);

    QWidget *child() const { return child_; }

private:
    QWidget *child_;
};
