#pragma once
#include "core/async.h"
#include "core/export.h"
#include "state/state_aspects.h"
#include "notify/notify_settings.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QTime>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class AppState;
class MailNotifier;
class NotifySoundPlayer;

// What the notifications section reaches beyond the state; tests give their own pickers.
class WindowServices;

struct NotifySettingsTabParts {
    MailNotifier *notifier = nullptr;  // without one the defaults are shown and nothing is stored
    NotifySoundPlayer *sounds = nullptr; // the engine's player when none
    QString dataDir; // where a picked sound is copied to; the program's data folder when empty
};

// One entry of "Ekranda kalma süresi".
struct TOLVI_EXPORT NotifyDurationEntry {
    int seconds = 0;
    QString label;
    bool operator==(const NotifyDurationEntry &) const = default;
};

// The switch of one account in "Hesaplar".
struct TOLVI_EXPORT NotifyAccountSwitch {
    qint64 id = 0;
    QString email;
    QColor color;
    bool on = true;
    bool operator==(const NotifyAccountSwitch &) const = default;
};

// Everything the section shows.
struct TOLVI_EXPORT NotifySettingsView {
    NotifySettings settings;
    QList<NotifyDurationEntry> durations; // the five, and a stored value outside them as its own
    int duration = 0;                     // index of the stored value in durations
    QList<NotifySound> sounds;            // the choices that play here, in their order
    NotifySound sound = NotifySound::tolvi; // the choice shown: a stored one that cannot play here shows what plays
    QString customPath;                   // the stored path, or "Dosya seçilmedi"
    QString soundError;                   // why the picked file was not taken
    QString quietStart;                   // "Başlangıç 22:00"
    QString quietEnd;                     // "Bitiş 08:00"
    QList<NotifyAccountSwitch> accounts;  // empty unless more than one account that is not local
    bool operator==(const NotifySettingsView &) const = default;
};

// The notifications section: a copy of the notifier's settings, read once, changed one field at
// a time and saved through the notifier after every change.
class TOLVI_EXPORT NotifySettingsTabViewModel {
public:
    static constexpr StateAspects kAspects = StateAspect::accounts;
    static constexpr int kDurations[] = {5, 8, 15, 30, 0};

    // The sound file and the quiet hours' times are asked through services.
    NotifySettingsTabViewModel(AppState &state, WindowServices &services, NotifySettingsTabParts parts);
    ~NotifySettingsTabViewModel();
    NotifySettingsTabViewModel(const NotifySettingsTabViewModel &) = delete;
    NotifySettingsTabViewModel &operator=(const NotifySettingsTabViewModel &) = delete;

    // Called after every change of the copy.
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

    const NotifySettings &settings() const { return settings_; }
    NotifySettingsView view() const;
    static QString durationLabel(int seconds);

    void setEnabled(bool on);
    void setStyle(NotifyStyle style);
    void setPosition(NotifyPosition position);
    void setSeconds(int seconds);
    void setShowWhenFocused(bool on);
    void setFilter(NotifyFilter filter);
    void setContent(NotifyContent content);
    void setQuietHours(bool on);
    void setAccountNotified(qint64 accountId, bool on);
    // A sound of the list: "custom" without a stored file asks for one first; any other plays once.
    QCoro::Task<> chooseSound(NotifySound sound);
    // "Dosya seç": the picked file is checked and copied into the data folder, then chosen.
    QCoro::Task<> pickCustomSound();
    QCoro::Task<> pickQuietStart();
    QCoro::Task<> pickQuietEnd();
    // "Bildirimi dene" with the copy; "Dinle" plays the sound chosen.
    QCoro::Task<> test();
    void play();

private:
    void change(const NotifySettingsChange &change);
    QCoro::Task<> pickQuiet(bool end);

    AppState &state_;
    WindowServices &services_;
    NotifySettingsTabParts parts_;
    NotifySettings settings_;
    QString soundError_;
    std::function<void()> onChange_;
    AliveToken alive_;
};
