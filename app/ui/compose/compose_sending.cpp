/*
 * Runs a composer's send from the undo countdown to the delivery, with a copy of the mail on disk
 * meanwhile. countDown writes the copy and then starts the timer; tick or sendNow ends the
 * countdown and hands over to deliver, while undo and close end it and drop the copy. A live
 * timer_ means a countdown, keeping_ a write in progress, and kept_ the folder that countdown left
 * for deliver. Each coroutine checks its alive guard after waiting, because the composer may have
 * been destroyed by then.
 */
#include "ui/compose/compose_sending.h"

#include "core/failure.h"
#include "core/pool_task.h"
#include "state/app_state.h"
#include "state/mail_actions.h"
#include "ui/compose/pending_send_folder.h"
#include "ui/compose/pending_sends.h"

#include <QDebug>

namespace {

// One thread: the files of one send are written, marked and removed in order.
QThreadPool &diskPool()
{
    static QThreadPool *pool = newOwnPool(QStringLiteral("pending-sends"), 1);
    return *pool;
}

} // namespace

ComposeSending::ComposeSending(AppState &state, Hooks hooks, QObject *parent) : QObject(parent), state_(state), hooks_(std::move(hooks)) {}

ComposeSending::~ComposeSending()
{
    close();
}

QCoro::Task<QString> ComposeSending::keep()
{
    // The draft and the files are taken through the hooks before the work goes to the pool and are
    // moved into it, so the worker thread never touches the composer.
    ComposeDraft draft = hooks_.draft();
    QList<OutgoingAttachment> files = hooks_.attachments();
    try {
        auto written = runOnPool<QString>(diskPool(), [draft = std::move(draft), files = std::move(files)] {
            return PendingSendFolder::keep(draft, files);
        });
        QString folder = co_await std::move(written);
        co_return folder;
    } catch (const std::exception &e) {
        // The send goes on: the composer still holds the mail; only a crash would lose it now.
        qDebug().noquote() << QStringLiteral("gönderilecek mail diske kaydedilemedi: ") + failureText(e);
    }
    co_return QString();
}

void ComposeSending::forget()
{
    if (kept_.isEmpty())
        return;
    // The folder's name is captured by value, since kept_ is cleared right below while the removal
    // may still be queued.
    fireAndForget(runOnPool<bool>(diskPool(), [folder = kept_] {
                      PendingSendFolder::remove(folder);
                      return true;
                  }),
                  QStringLiteral("pending send"));
    kept_.clear();
}

QCoro::Task<> ComposeSending::countDown(int seconds)
{
    if (undoing() || sending_ || closed_)
        co_return;
    const AliveToken::Guard alive = alive_.guard();
    secondsAtStart_ = seconds;
    secondsLeft_ = seconds;
    timer_ = std::make_unique<QTimer>();
    // The interval is set here, but the timer starts only once the mail has been written, so the
    // time of the write is not taken from the countdown.
    timer_->setInterval(1000);
    connect(timer_.get(), &QTimer::timeout, this, &ComposeSending::tick);
    PendingSends::instance().countdownStarted(this);
    hooks_.changed();
    keeping_ = true;
    auto kept = keep();
    QString folder = co_await std::move(kept);
    // The destructor's close() leaves a folder that is still being written alone, so removing it
    // falls to this branch. Only locals may be used here.
    if (!alive) {
        PendingSendFolder::remove(folder);
        co_return;
    }
    keeping_ = false;
    kept_ = folder;
    if (!timer_) { // undone or closed meanwhile
        forget();
        co_return;
    }
    timer_->start();
    if (sendWhenKept_) {
        sendWhenKept_ = false;
        sendNow();
    }
}

void ComposeSending::tick()
{
    if (closed_) {
        stopTimer();
        return;
    }
    // With 3 seconds the ticks show 2, then 1, and the third tick sends: the mail goes after three
    // full seconds.
    if (secondsLeft_ > 1) {
        --secondsLeft_;
        hooks_.changed();
        return;
    }
    sendNow();
}

void ComposeSending::stopTimer()
{
    if (!timer_)
        return;
    timer_->stop();
    timer_.release()->deleteLater(); // may be inside its own timeout
    secondsLeft_ = 0;
    PendingSends::instance().countdownEnded(this);
}

void ComposeSending::sendNow()
{
    if (!timer_)
        return;
    // The folder is not known yet, so the wish is noted and countDown carries it out after the
    // write. The timer stays, which keeps undoing() true until then.
    if (keeping_) {
        sendWhenKept_ = true;
        return;
    }
    stopTimer();
    fireAndForget(deliver(), QStringLiteral("send"));
}

void ComposeSending::undo()
{
    if (!timer_)
        return;
    sendWhenKept_ = false;
    stopTimer();
    // During a write kept_ is not set yet; countDown finds the timer gone when it resumes and
    // forgets the folder itself.
    if (!keeping_)
        forget();
    hooks_.changed();
}

void ComposeSending::close()
{
    if (closed_)
        return;
    closed_ = true;
    sendWhenKept_ = false;
    if (timer_) {
        stopTimer();
        if (!keeping_)
            forget();
    }
}

QCoro::Task<> ComposeSending::deliver()
{
    if (sending_ || keeping_)
        co_return;
    const AliveToken::Guard alive = alive_.guard();
    sending_ = true;
    PendingSends::instance().sendStarted();
    hooks_.changed();
    std::exception_ptr failure;
    QString note;
    // From here the running send owns the folder through this local, which is still usable when
    // the composer and its kept_ are gone.
    QString folder = kept_;
    kept_.clear();
    try {
        if (folder.isEmpty()) {
            auto kept = keep();
            folder = co_await std::move(kept);
        }
        if (!alive) { // the composer went before its mail did: the mail waits on disk for the next start
            PendingSends::instance().sendEnded(false);
            co_return;
        }
        auto built = hooks_.outgoing();
        Outgoing outgoing = co_await std::move(built);
        if (!alive) {
            PendingSends::instance().sendEnded(false);
            co_return;
        }
        if (!folder.isEmpty())
            outgoing.mayHaveGone = [folder] { PendingSendFolder::markMayHaveGone(folder); };
        auto sent = state_.actions().send(std::move(outgoing));
        note = co_await std::move(sent);
    } catch (...) {
        // The exception is stored, not handled here, so that success and failure share the
        // clean-up below; it is rethrown later to get its text.
        failure = std::current_exception();
    }
    // The send has ended, whether or not its composer is still there.
    if (!folder.isEmpty())
        fireAndForget(runOnPool<bool>(diskPool(), [folder] {
                          PendingSendFolder::remove(folder);
                          return true;
                      }),
                      QStringLiteral("pending send"));
    PendingSends::instance().sendEnded(!failure);
    if (!alive)
        co_return;
    // sending_ falls before ended() is called, so a hook that starts another send is not turned
    // away by deliver's first test.
    sending_ = false;
    std::optional<QString> text;
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &e) {
            text = failureText(e);
        } catch (...) {
            text = QStringLiteral("Gönderilemedi");
        }
    }
    hooks_.ended(text, note);
}
