#pragma once
#include "core/export.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

class ComposeViewModel;

// The mails of this process that are on their way: composers counting down their undo delay and
// sends running. The update installer asks any() before it restarts the program; quitting
// settles them first, so a mail the user has sent is never dropped by a quit.
class TOLVI_EXPORT PendingSends : public QObject {
    Q_OBJECT
public:
    static PendingSends &instance();

    int counting() const { return int(counting_.size()); }
    int sending() const { return sending_; }
    bool any() const { return !counting_.isEmpty() || sending_ > 0; }

    // Every countdown sends now; ends when no send runs any more.
    QCoro::Task<> settle();

    // Kept by the composers.
    void countdownStarted(ComposeViewModel *composer);
    void countdownEnded(ComposeViewModel *composer);
    void sendStarted();
    void sendEnded();

Q_SIGNALS:
    void changed();

private:
    QList<QPointer<ComposeViewModel>> counting_;
    int sending_ = 0;
};
