#pragma once
#include "core/export.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

class ComposeSending;
class ComposeViewModel;

// The mails of this process that are on their way: composers counting down their undo delay and
// sends running, and every open composer (whose typed text a quit would lose). The update
// installer asks any() before it restarts the program; quitting settles them first
// (readyToQuit), so a mail the user has sent is never dropped by a quit.
class TOLVI_EXPORT PendingSends : public QObject {
    Q_OBJECT
public:
    static PendingSends &instance();

    int counting() const { return int(counting_.size()); }
    int sending() const { return sending_; }
    bool any() const { return !counting_.isEmpty() || sending_ > 0; }

    // Every countdown sends now; ends when no send runs any more: true when none of the sends
    // that ended meanwhile failed.
    QCoro::Task<bool> settle();

    // The composers open in this process, in the order they opened.
    QList<ComposeViewModel *> composers() const;

    // Kept by the composers.
    void composerOpened(ComposeViewModel *composer);
    void composerClosed(ComposeViewModel *composer);
    void countdownStarted(ComposeSending *countdown);
    void countdownEnded(ComposeSending *countdown);
    void sendStarted();
    void sendEnded(bool ok);

Q_SIGNALS:
    void changed();

private:
    QList<QPointer<ComposeSending>> counting_;
    QList<ComposeViewModel *> open_;
    int sending_ = 0;
    int failures_ = 0; // sends that failed, ever
};
