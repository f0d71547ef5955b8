#pragma once
#include "core/async.h"
#include "core/export.h"
#include "core/json_fwd.h"
#include "ui/alerts/alert_view_model.h"
#include "ui/view_model.h"

#include <QWidget>
#include <memory>
#include <qcoro/qcorotask.h>

class CoalescingRunner;
class NativeWindow;
class QLabel;
class QVBoxLayout;
class SecondaryWindows;
struct ChannelReply;

// The desktop alert window: a frameless window above all others that never takes the focus,
// placed in a corner of the work area to fit its cards (at most three, then a footer that
// counts the rest), hidden while it holds none. Clicks go to the main window over
// "tolvi_mail/main" ("openMail", "markRead"); batches come as "show" on DesktopAlerts::channel().
class TOLVI_EXPORT NotifyWindow : public QWidget {
    Q_OBJECT
public:
    NotifyWindow(NativeWindow &native, std::shared_ptr<AlertTimers> timers = loopAlertTimers());
    ~NotifyWindow() override;

    AlertViewModel &model() { return *model_; }
    // Sets the native window up, listens for "show" and reports "notifyReady"; a failure of the
    // title or style call ends the start before it listens.
    QCoro::Task<> run();
    // The handler of methods sent to this window.
    QCoro::Task<ChannelReply> handle(QString method, Json arguments);
    // How many layouts placed the window (tests wait for it).
    int layouts() const { return layouts_; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void rebuild(const QList<AlertEntry> &items);
    QCoro::Task<> place();

    NativeWindow &native_;
    std::unique_ptr<AlertViewModel> model_;
    std::unique_ptr<CoalescingRunner> runner_;
    QVBoxLayout *cards_ = nullptr;
    QWidget *footer_ = nullptr;
    QLabel *more_ = nullptr;
    int layouts_ = 0;
    Shown<QList<AlertEntry>> cardsShown_;
    ViewBinder binder_;
    std::unique_ptr<AliveToken> alive_ = std::make_unique<AliveToken>(); // reset first when it goes
};

static_assert(ViewModel<AlertViewModel>);

// The builder of the "notify" secondary window: makes the window and starts it.
TOLVI_EXPORT void installNotifyWindow(SecondaryWindows &windows);
