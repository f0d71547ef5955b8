/*
 * Filters the window's own events and turns activation and minimising into the notifier's focus
 * flag, letting each event pass on.
 */
#include "ui/program/focus_tracker.h"

#include "ui/program/mail_notifier.h"

#include <QEvent>
#include <QWidget>

FocusTracker::FocusTracker(QWidget *window, MailNotifier &notifier)
    : QObject(window), window_(window), notifier_(notifier)
{
    window->installEventFilter(this);
}

bool FocusTracker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == window_) {
        // Restoring alone does not set the flag; it waits for the next ActivationChange.
        if (event->type() == QEvent::ActivationChange)
            notifier_.setFocused(window_->isActiveWindow() && !window_->isMinimized());
        else if (event->type() == QEvent::WindowStateChange && window_->isMinimized())
            notifier_.setFocused(false);
    }
    return QObject::eventFilter(watched, event);
}
