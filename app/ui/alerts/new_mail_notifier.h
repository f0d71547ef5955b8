#pragma once
#include "core/async.h"
#include "core/clock.h"
#include "core/export.h"
#include "ui/program/mail_notifier.h"

#include <functional>

class AppState;
class NotifySoundPlayer;

// What the notifier reaches beyond the window's state; tests replace each.
struct NotifierParts {
    NotifySoundPlayer *sounds = nullptr; // the engine's player when none
    // Shows a batch in the desktop alert window; whether it did. DesktopAlerts::instance() when empty.
    std::function<QCoro::Task<bool>(QList<NotifyItem>, NotifySettings)> desktop;
    std::function<void()> markReady; // DesktopAlerts::instance().markReady() when empty
    Clock clock;                     // the system's when empty
    std::shared_ptr<AlertTimers> timers; // the event loop's when none
};

// The program's notifier of new mail in the main window: after each sync it reads the setting
// "notify", picks the mails worth an alert and presents them with their sound, in the desktop
// alert window or as in-app cards.
class TOLVI_EXPORT NewMailNotifier : public MailNotifier {
    Q_OBJECT
public:
    explicit NewMailNotifier(AppState &state, NotifierParts parts = {});

    qint64 startedAt() const { return startedAt_; }
    NotifySettings settings() override;
    void save(const NotifySettings &settings) override;

    QCoro::Task<> onNewMails(QList<qint64> mailIds) override;
    QCoro::Task<> open(qint64 mailId) override;
    QCoro::Task<> markRead(qint64 mailId) override;
    QCoro::Task<> present(QList<NotifyItem> items, NotifySettings settings) override;
    QCoro::Task<> test(std::optional<NotifySettings> settings = std::nullopt) override;
    void markReady() override;

private:
    AppState &state_;
    NotifierParts parts_;
    qint64 startedAt_ = 0;
    AliveToken alive_;
};

// The notifier the start-up gives the main window.
TOLVI_EXPORT std::unique_ptr<MailNotifier> makeMailNotifier(AppState &state);
