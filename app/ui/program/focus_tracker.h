#pragma once
#include "core/export.h"

#include <QObject>

class MailNotifier;
class QWidget;

// Tells the notifier whether the main window has the focus: gaining it sets the flag, losing it
// and minimising clear it. Nothing else of the window changes it.
class TOLVI_EXPORT FocusTracker : public QObject {
public:
    FocusTracker(QWidget *window, MailNotifier &notifier);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *window_;
    MailNotifier &notifier_;
};
