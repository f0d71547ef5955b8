/*
 * Turns a copy of the notification settings into the strings, lists and indexes the section shows,
 * and turns the section's input into changes of that copy. A setter names one field and goes
 * through change(), which replaces the copy, saves it and then calls the listener, so the next
 * view() shows the new state. The file and time pickers are awaited, and the object may be gone
 * when they answer; an AliveToken guard is checked before its members are touched again.
 */
#include "ui/settings/notify_settings_tab_view_model.h"

#include "ui/window_services.h"

#include "core/failure.h"
#include "core/paths.h"
#include "notify/notify_sound.h"
#include "state/app_state.h"
#include "ui/program/mail_notifier.h"

#include <algorithm>

NotifySettingsTabViewModel::NotifySettingsTabViewModel(AppState &state, WindowServices &services, NotifySettingsTabParts parts)
    : state_(state), services_(services), parts_(std::move(parts))
{
    // From here on parts_.sounds is set, which view() and play() rely on without a check. The
    // notifier stays optional and is tested at each use.
    if (!parts_.sounds)
        parts_.sounds = &NotifySoundPlayer::instance();
    if (parts_.notifier)
        settings_ = parts_.notifier->settings();
}

NotifySettingsTabViewModel::~NotifySettingsTabViewModel() = default;

// Zero stands for no time limit: 0 gives "Kapatana kadar", 8 gives "8 saniye".
QString NotifySettingsTabViewModel::durationLabel(int seconds)
{
    return seconds == 0 ? QStringLiteral("Kapatana kadar") : QString::number(seconds) + QStringLiteral(" saniye");
}

NotifySettingsView NotifySettingsTabViewModel::view() const
{
    NotifySettingsView v;
    v.settings = settings_;
    for (NotifySound sound : kNotifySounds)
        if (parts_.sounds->offers(sound))
            v.sounds.append(sound);
    // Only the view falls back: settings_ keeps the stored sound, so showing the section never
    // overwrites a choice that cannot play here.
    v.sound = parts_.sounds->offers(settings_.sound) ? settings_.sound : NotifySound::tolvi;
    for (int seconds : kDurations)
        v.durations.append({seconds, durationLabel(seconds)});
    const auto stored = std::find_if(v.durations.begin(), v.durations.end(),
                                     [this](const NotifyDurationEntry &e) { return e.seconds == settings_.seconds; });
    if (stored == v.durations.end()) {
        // A stored value outside the five keeps an entry of its own, in its place by length.
        qsizetype at = 0;
        // The search stops before the last entry, because that is 0, the longest stay despite its
        // number. A stored 10 passes 5 and 8 and gives 5, 8, 10, 15, 30, 0; a stored 60 lands
        // between 30 and 0.
        while (at < v.durations.size() - 1 && v.durations[at].seconds < settings_.seconds)
            ++at;
        v.durations.insert(at, {settings_.seconds, durationLabel(settings_.seconds)});
        v.duration = int(at);
    } else {
        v.duration = int(stored - v.durations.begin());
    }
    v.customPath = settings_.customSoundPath.isEmpty() ? QStringLiteral("Dosya seçilmedi") : settings_.customSoundPath;
    v.soundError = soundError_;
    v.quietStart = QStringLiteral("Başlangıç ") + settings_.quietStart.toString(QStringLiteral("HH:mm"));
    v.quietEnd = QStringLiteral("Bitiş ") + settings_.quietEnd.toString(QStringLiteral("HH:mm"));
    QList<NotifyAccountSwitch> accounts;
    for (const Account &account : state_.accounts().accounts()) {
        // The id is optional and is tested before it is read. The settings hold the muted
        // accounts, so an account they do not mention is shown as on.
        if (account.kind != AccountKind::local && account.id)
            accounts.append({*account.id, account.email, account.color(), !settings_.mutedAccounts.contains(*account.id)});
    }
    if (accounts.size() > 1)
        v.accounts = accounts;
    return v;
}

// The copy is replaced before the save and the listener, so both see the new value, and a caller
// may read settings_ as soon as this returns.
void NotifySettingsTabViewModel::change(const NotifySettingsChange &change)
{
    settings_ = settings_.copyWith(change);
    if (parts_.notifier)
        parts_.notifier->save(settings_);
    if (onChange_)
        onChange_();
}

void NotifySettingsTabViewModel::setEnabled(bool on)
{
    change({.enabled = on});
}

void NotifySettingsTabViewModel::setStyle(NotifyStyle style)
{
    change({.style = style});
}

void NotifySettingsTabViewModel::setPosition(NotifyPosition position)
{
    change({.position = position});
}

void NotifySettingsTabViewModel::setSeconds(int seconds)
{
    change({.seconds = seconds});
}

void NotifySettingsTabViewModel::setShowWhenFocused(bool on)
{
    change({.showWhenFocused = on});
}

void NotifySettingsTabViewModel::setFilter(NotifyFilter filter)
{
    change({.filter = filter});
}

void NotifySettingsTabViewModel::setContent(NotifyContent content)
{
    change({.content = content});
}

void NotifySettingsTabViewModel::setQuietHours(bool on)
{
    change({.quietHours = on});
}

void NotifySettingsTabViewModel::setAccountNotified(qint64 accountId, bool on)
{
    // The change carries the whole set, so it is edited in a copy. Muting an account twice or
    // unmuting one that is not muted leaves the set as it was.
    std::set<qint64> muted = settings_.mutedAccounts;
    if (on)
        muted.erase(accountId);
    else
        muted.insert(accountId);
    change({.mutedAccounts = muted});
}

QCoro::Task<> NotifySettingsTabViewModel::chooseSound(NotifySound sound)
{
    if (sound == NotifySound::custom && settings_.customSoundPath.isEmpty()) {
        // The picker stores the choice and plays it itself, so nothing is changed here, and a
        // cancelled pick keeps the former sound. No guard is needed, as no member is used after
        // the await.
        auto picking = pickCustomSound();
        co_await std::move(picking);
        co_return;
    }
    change({.sound = sound});
    play();
}

QCoro::Task<> NotifySettingsTabViewModel::pickCustomSound()
{
    const AliveToken::Guard alive = alive_.guard();
    FileRequest request{QStringLiteral("Bildirim sesi seç"), {QStringLiteral("WAV ses dosyası (*.wav)")}, false, QStringLiteral("notify-sound")};
    auto picking = services_.pickFiles(nullptr, std::move(request));
    const QStringList files = co_await std::move(picking);
    if (files.isEmpty() || !alive)
        co_return;
    const std::optional<QString> picked = files.first();
    QString copy;
    try {
        // The file is checked and kept in the data folder, so a file moved or changed later does
        // not change the alert, and a file that is no WAV is never stored.
        copy = NotifySoundPlayer::adoptCustomSound(*picked, parts_.dataDir.isEmpty() ? appDataDir() : parts_.dataDir);
    } catch (const std::exception &e) {
        // The stored sound and path stay as they were. Nothing is saved, so change() is not run
        // and the listener is called directly to show the error.
        soundError_ = failureText(e);
        if (onChange_)
            onChange_();
        co_return;
    }
    // Cleared before change(), whose listener rebuilds the view and would otherwise still show the
    // old error. Sound and path go in one change, so there is one save and custom is never stored
    // here without its path.
    soundError_.clear();
    change({.sound = NotifySound::custom, .customSoundPath = copy});
    play();
}

QCoro::Task<> NotifySettingsTabViewModel::pickQuietStart()
{
    return pickQuiet(false);
}

QCoro::Task<> NotifySettingsTabViewModel::pickQuietEnd()
{
    return pickQuiet(true);
}

QCoro::Task<> NotifySettingsTabViewModel::pickQuiet(bool end)
{
    const AliveToken::Guard alive = alive_.guard();
    auto picking = services_.pickTime(nullptr, end ? QStringLiteral("Sessiz saat bitişi") : QStringLiteral("Sessiz saat başlangıcı"),
                                   end ? settings_.quietEnd : settings_.quietStart);
    // A cancelled picker gives no value; that, an invalid time or a destroyed object ends the task
    // with the hours unchanged.
    const std::optional<QTime> picked = co_await std::move(picking);
    if (!picked || !picked->isValid() || !alive)
        co_return;
    // Minutes only: the seconds of a picker would make a start of 22:00:30 miss 22:00.
    const QTime time(picked->hour(), picked->minute());
    if (end)
        change({.quietEnd = time});
    else
        change({.quietStart = time});
}

QCoro::Task<> NotifySettingsTabViewModel::test()
{
    if (!parts_.notifier)
        co_return;
    auto testing = parts_.notifier->test(settings_);
    co_await std::move(testing);
}

void NotifySettingsTabViewModel::play()
{
    parts_.sounds->play(settings_.sound, settings_.customSoundPath);
}
