#pragma once
#include "core/export.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

class AppState;

// One alert the notifier shows (a desktop alert or an in-app card).
struct AlertItem {
    qint64 mailId = 0;
    qint64 accountId = 0;
    QString accountLine;
    QString title;
    QString subject;
    QString preview;
    qint64 date = 0; // ms since the epoch
    bool important = false;
    quint32 colour = 0;
    bool test = false; // clicking it opens no mail
};

// How one alert is shown when it must not follow the user's notification settings.
struct AlertStyle {
    QString sound = QStringLiteral("none");
    QString style = QStringLiteral("desktop");
    int seconds = 8;
};

// The new-mail notifier as the start-up, the tray and the main channel use it. Whether the
// main window has the focus decides how new mail is announced. The notifier itself comes with
// its own screens; until then quietNotifier() keeps the flag and announces nothing.
class TOLVI_EXPORT MailNotifier {
public:
    virtual ~MailNotifier() = default;

    bool focused() const { return focused_; }
    void setFocused(bool focused) { focused_ = focused; }

    virtual QCoro::Task<> onNewMails(QList<qint64> mailIds) = 0;
    // Opens the mail in its folder; 0 or an unknown id does nothing.
    virtual QCoro::Task<> open(qint64 mailId) = 0;
    // Marks the mail read when it exists and is unread; 0 does nothing.
    virtual QCoro::Task<> markRead(qint64 mailId) = 0;
    virtual void present(AlertItem item, AlertStyle style) = 0;
    // One test notification with the stored notification settings.
    virtual QCoro::Task<> test() = 0;
    // The desktop alert window is ready for alerts.
    virtual void markReady() = 0;

private:
    bool focused_ = true;
};

TOLVI_EXPORT std::unique_ptr<MailNotifier> quietNotifier(AppState &state);
