/*
 * Decides whether newly synced mails deserve an alert and sends them to the desktop window or to
 * the in-app cards. onNewMails() reads the settings, looks the mails up, filters them with
 * selectAlerts() and hands the rest to present(), which test() also uses for its sample alert.
 * open() and markRead() go the other way, from a mail id back to an action on the window's state.
 * Coroutines that touch members after a wait hold a guard of alive_, since the notifier may go
 * while they are suspended.
 */
#include "ui/alerts/new_mail_notifier.h"

#include "notify/alert_selection.h"
#include "notify/notify_sound.h"
#include "state/app_state.h"
#include "state/window_settings.h"
#include "state/list_source.h"
#include "store/app_db.h"
#include "ui/alerts/desktop_alerts.h"

#include <QDateTime>

namespace {

const QString kNotifyKey = QStringLiteral("notify");

} // namespace

NewMailNotifier::NewMailNotifier(AppState &state, NotifierParts parts)
    : MailNotifier(parts.timers), state_(state), parts_(std::move(parts))
{
    // The clock must be filled in before startedAt_ is read from it at the end of the constructor.
    if (!parts_.clock)
        parts_.clock = systemClock();
    if (!parts_.sounds)
        parts_.sounds = &NotifySoundPlayer::instance();
    if (!parts_.desktop)
        parts_.desktop = [](QList<NotifyItem> items, NotifySettings settings) {
            return DesktopAlerts::instance().show(std::move(items), std::move(settings));
        };
    if (!parts_.markReady)
        parts_.markReady = [] { DesktopAlerts::instance().markReady(); };
    startedAt_ = parts_.clock();
}

NotifySettings NewMailNotifier::settings()
{
    return NotifySettings::parse(state_.settings().value(kNotifyKey));
}

void NewMailNotifier::save(const NotifySettings &settings)
{
    // Stored before changed() is emitted, so a listener that calls settings() reads after the
    // write.
    state_.settings().setValue(kNotifyKey, settings.toJson());
    Q_EMIT changed();
}

QCoro::Task<> NewMailNotifier::onNewMails(QList<qint64> mailIds)
{
    const AliveToken::Guard alive = alive_.guard();
    const NotifySettings current = settings();
    const QTime now = QDateTime::fromMSecsSinceEpoch(parts_.clock()).time();
    // Disabled alerts, an empty batch and quiet hours end here, before any lookup and without a
    // sound.
    if (!current.enabled || mailIds.isEmpty() || current.isQuiet(now))
        co_return;
    auto read = state_.lookups().mailsById(mailIds);
    AlertSources sources;
    sources.mails = co_await std::move(read);
    if (!alive)
        co_return;
    // Flattens the folders of the accounts into one map from folder id to role, so selectAlerts()
    // needs no account to find a mail's role.
    for (const QList<MailFolder> &folders : state_.list().foldersByAccount()) {
        for (const MailFolder &folder : folders)
            sources.folderRoles.insert(folder.id, folder.role);
    }
    sources.accounts = state_.accounts().accounts();
    const QList<NotifyItem> items = selectAlerts(mailIds, sources, current, startedAt_);
    if (items.isEmpty())
        co_return;
    auto shown = present(items, current);
    co_await std::move(shown);
}

QCoro::Task<> NewMailNotifier::present(QList<NotifyItem> items, NotifySettings settings)
{
    const AliveToken::Guard alive = alive_.guard();
    // Played before the style is looked at, so it sounds for each style, and once even when a
    // desktop alert falls back to cards.
    parts_.sounds->play(settings.sound, settings.customSoundPath);
    switch (settings.style) {
    case NotifyStyle::soundOnly:
        co_return;
    case NotifyStyle::inApp:
        showInApp(items, settings.seconds);
        co_return;
    case NotifyStyle::desktop:
        // With the window focused and showWhenFocused off, the desktop alert is skipped and the
        // cards are shown. Otherwise the cards appear only if the desktop call answers false and
        // the notifier still exists.
        if (!focused() || settings.showWhenFocused) {
            auto shown = parts_.desktop(items, settings);
            const bool ok = co_await std::move(shown);
            if (ok || !alive)
                co_return;
        }
        showInApp(items, settings.seconds);
        co_return;
    }
}

QCoro::Task<> NewMailNotifier::test(std::optional<NotifySettings> given)
{
    // Given settings are used without being saved. The enabled switch, quiet hours and
    // selectAlerts() are not consulted, so a test shows even with alerts off.
    const NotifySettings used = given ? *given : settings();
    auto shown = present({testAlert(state_.accounts().accounts(), parts_.clock())}, used);
    co_await std::move(shown);
}

QCoro::Task<> NewMailNotifier::open(qint64 mailId)
{
    if (mailId <= 0)
        co_return;
    const std::optional<MailItem> mail = state_.lookups().mail(mailId);
    if (!mail)
        co_return;
    const AliveToken::Guard alive = alive_.guard();
    // If the mail's folder is not found under its account, the list stays as it is and the mail is
    // opened anyway.
    for (const MailFolder &folder : state_.list().foldersByAccount().value(mail->accountId)) {
        if (folder.id == mail->folderId) {
            // Opened once its folder's list is shown, which closes the mail open before.
            QCoro::Task<> shown = state_.list().selectSource(ListSource::ofFolder(folder));
            co_await std::move(shown);
            if (!alive || state_.disposed())
                co_return;
            break;
        }
    }
    auto opened = state_.actions().open(*mail);
    co_await std::move(opened);
}

QCoro::Task<> NewMailNotifier::markRead(qint64 mailId)
{
    if (mailId < 1)
        co_return;
    const std::optional<MailItem> mail = state_.lookups().mail(mailId);
    // A mail already seen causes no action.
    if (!mail || mail->seen)
        co_return;
    auto marked = state_.actions().markRead(*mail);
    co_await std::move(marked);
}

void NewMailNotifier::markReady()
{
    parts_.markReady();
}

std::unique_ptr<MailNotifier> makeMailNotifier(AppState &state)
{
    return std::make_unique<NewMailNotifier>(state);
}
