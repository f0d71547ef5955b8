#pragma once
#include "core/async.h"
#include "core/export.h"
#include "model/outgoing.h"
#include "ui/compose/compose_draft.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class AppState;

// A composer's sending: the undo countdown, the delivery of its Outgoing record through the
// window's AppState, and the mail kept on disk (PendingSendFolder) from the send command until
// the send has ended, so that the program ending at any moment leaves the mail either sent or
// back in a composer at the next start. The composer lends what it holds through Hooks.
class TOLVI_EXPORT ComposeSending : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<QCoro::Task<Outgoing>()> outgoing; // the record as the composer stands now
        std::function<ComposeDraft()> draft;              // its state, kept on disk
        std::function<QList<OutgoingAttachment>()> attachments;
        std::function<void()> changed;                    // a tick, the start or end of a send
        // A delivery ended: its failure (none when sent), and what the user reads beyond "sent"
        // ('' for nothing, MailActions::send).
        std::function<void(std::optional<QString>, QString)> ended;
    };

    ComposeSending(AppState &state, Hooks hooks, QObject *parent = nullptr);
    ~ComposeSending() override; // a countdown ends without sending

    bool undoing() const { return timer_ != nullptr; }
    bool sending() const { return sending_; }
    int secondsLeft() const { return secondsLeft_; }
    int secondsAtStart() const { return secondsAtStart_; }

    // Keeps the mail on disk and counts seconds (1 or more) down, then delivers.
    QCoro::Task<> countDown(int seconds);
    // Ends a countdown and delivers, not awaited.
    void sendNow();
    // Ends a countdown without sending.
    void undo();
    // The composer goes: a countdown ends without sending; a send under way runs to its end.
    void close();
    // Delivers (keeping the mail on disk first when no countdown did); ended() tells the outcome.
    QCoro::Task<> deliver();

private:
    void tick();
    void stopTimer();
    QCoro::Task<QString> keep();
    void forget();

    AppState &state_;
    Hooks hooks_;
    std::unique_ptr<QTimer> timer_;
    int secondsLeft_ = 0;
    int secondsAtStart_ = 0;
    bool sending_ = false;
    bool keeping_ = false;
    bool sendWhenKept_ = false;
    bool closed_ = false;
    QString kept_; // the folder of the mail on disk, '' when none
    AliveToken alive_;
};
