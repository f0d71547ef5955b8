#pragma once
#include "core/export.h"

#include <QList>
#include <QString>
#include <QTime>
#include <array>
#include <optional>
#include <set>

// How new mail is shown, which mails are announced and how much of them.
enum class NotifyStyle { desktop, inApp, soundOnly };
enum class NotifyFilter { all, important, customers };
enum class NotifyContent { full, subject, hidden };
enum class NotifyPosition { bottomRight, topRight };
// The alert sounds: sixteen shipped files, the system's new-mail sound, the user's file, silence.
enum class NotifySound {
    tolvi, soft, kristal, can, damla, marimba, muzikKutusu, piyano, flut, pirilti, gong, kus, yanki, zarif, ping,
    pop, windows, custom, none
};

inline constexpr std::array<NotifyStyle, 3> kNotifyStyles{NotifyStyle::desktop, NotifyStyle::inApp, NotifyStyle::soundOnly};
inline constexpr std::array<NotifyFilter, 3> kNotifyFilters{NotifyFilter::all, NotifyFilter::important, NotifyFilter::customers};
inline constexpr std::array<NotifyContent, 3> kNotifyContents{NotifyContent::full, NotifyContent::subject, NotifyContent::hidden};
inline constexpr std::array<NotifyPosition, 2> kNotifyPositions{NotifyPosition::bottomRight, NotifyPosition::topRight};

TOLVI_EXPORT QString enumName(NotifyStyle value);
TOLVI_EXPORT QString enumName(NotifyFilter value);
TOLVI_EXPORT QString enumName(NotifyContent value);
TOLVI_EXPORT QString enumName(NotifyPosition value);
TOLVI_EXPORT QString enumName(NotifySound value);
// The labels the settings show.
TOLVI_EXPORT QString notifyLabel(NotifyStyle value);
TOLVI_EXPORT QString notifyDescription(NotifyStyle value);
TOLVI_EXPORT QString notifyLabel(NotifyFilter value);
TOLVI_EXPORT QString notifyLabel(NotifyContent value);
TOLVI_EXPORT QString notifyLabel(NotifyPosition value);

// A change of some fields of NotifySettings; an empty field keeps the current value.
struct NotifySettingsChange {
    std::optional<bool> enabled{};
    std::optional<NotifyStyle> style{};
    std::optional<NotifySound> sound{};
    std::optional<QString> customSoundPath{};
    std::optional<NotifyFilter> filter{};
    std::optional<NotifyContent> content{};
    std::optional<NotifyPosition> position{};
    std::optional<int> seconds{};
    std::optional<bool> showWhenFocused{};
    std::optional<bool> quietHours{};
    std::optional<QTime> quietStart{};
    std::optional<QTime> quietEnd{};
    std::optional<std::set<qint64>> mutedAccounts{};
};

// The notification settings, stored as one JSON object under the setting "notify". Every field
// always has a value; a value is never changed, copyWith makes a new one.
struct TOLVI_EXPORT NotifySettings {
    static constexpr int kMaxSeconds = 120;

    bool enabled = true;
    NotifyStyle style = NotifyStyle::desktop;
    NotifySound sound = NotifySound::tolvi;
    QString customSoundPath = QStringLiteral("");
    NotifyFilter filter = NotifyFilter::all;
    NotifyContent content = NotifyContent::full;
    NotifyPosition position = NotifyPosition::bottomRight;
    int seconds = 8; // 0..120; 0: until the user closes the alert
    bool showWhenFocused = true;
    bool quietHours = false;
    QTime quietStart = QTime(22, 0);
    QTime quietEnd = QTime(8, 0);
    std::set<qint64> mutedAccounts;

    bool operator==(const NotifySettings &) const = default;

    // Never fails: a missing, blank or malformed text gives the defaults as a whole, so a partly
    // valid object is never half applied.
    static NotifySettings parse(const std::optional<QString> &text);
    // Compact JSON, the keys in the order of the fields.
    QString toJson() const;
    NotifySettings copyWith(const NotifySettingsChange &change) const;
    // Whether the local time of day lies in the quiet hours (start included, end excluded; the
    // range may wrap midnight; equal ends are never quiet).
    bool isQuiet(QTime time) const;
};
