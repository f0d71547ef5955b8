#pragma once
#include "core/export.h"
#include "notify/notify_item.h"
#include "notify/notify_settings.h"
#include "state/state_aspects.h"

#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class AlertTimers;

// One in-app card: an alert and the identity of this one showing of it (two cards may carry
// equal alerts, such as two test alerts).
struct InAppCard {
    quint64 key = 0;
    NotifyItem item;
    bool operator==(const InAppCard &) const = default;
};

// The new-mail notifier as the start-up, the tray, the main channel and the in-app cards use it
// (NewMailNotifier, ui/alerts/new_mail_notifier.h, is the program's). Whether the main window
// has the focus decides how new mail is announced. It holds the in-app cards, newest first, at
// most four, and says changed() after every change of them.
class TOLVI_EXPORT MailNotifier : public QObject {
    Q_OBJECT
public:
    static constexpr StateAspects kAspects = StateAspect::none; // the in-app cards' view model
    static constexpr int kMaxInApp = 4;

    explicit MailNotifier(std::shared_ptr<AlertTimers> timers = {});
    ~MailNotifier() override;

    bool focused() const { return focused_; }
    void setFocused(bool focused) { focused_ = focused; }

    virtual QCoro::Task<> onNewMails(QList<qint64> mailIds) = 0;
    // Opens the mail in its folder; 0 or an unknown id does nothing.
    virtual QCoro::Task<> open(qint64 mailId) = 0;
    // Marks the mail read when it exists and is unread; 0 does nothing.
    virtual QCoro::Task<> markRead(qint64 mailId) = 0;
    // Plays the settings' sound and shows the items as their style says.
    virtual QCoro::Task<> present(QList<NotifyItem> items, NotifySettings settings) = 0;
    // One test alert with the given settings, else the stored ones.
    virtual QCoro::Task<> test(std::optional<NotifySettings> settings = std::nullopt) = 0;
    // The desktop alert window is ready for alerts.
    virtual void markReady() = 0;
    // The stored notification settings, read on every use; save stores them and says changed().
    virtual NotifySettings settings() = 0;
    virtual void save(const NotifySettings &settings) = 0;

    // ---- The in-app cards.
    const QList<InAppCard> &inApp() const { return inApp_; }
    // The items go to the front in their order, the list is cut to four; with seconds > 0 the
    // cards of this batch still shown go after that time.
    void showInApp(const QList<NotifyItem> &items, int seconds);
    // Removes that one card; a card already gone is ignored.
    void dismiss(quint64 key);

Q_SIGNALS:
    void changed();

private:
    bool focused_ = true;
    std::shared_ptr<AlertTimers> timers_;
    QList<InAppCard> inApp_;
    quint64 lastKey_ = 0;
};
