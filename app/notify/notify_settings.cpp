/*
 * Reads, writes, changes and queries the notification settings. parse starts from the struct's
 * defaults and replaces each field the JSON gives a usable value for, while toJson writes the same
 * keys back, with enums stored by their enumName. Damage is handled at two levels: a bad enum or
 * time costs only that field, but seconds or mutedAccounts of the wrong kind throws Unreadable,
 * and parse then returns plain defaults. copyWith applies a partial change to a copy, and isQuiet
 * answers from the stored times.
 */
#include "notify/notify_settings.h"

#include "core/json.h"
#include "notify/notify_sound.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace {

// Thrown inside parse for a value that makes the whole setting unreadable.
struct Unreadable {};

// Finds the value by comparing enumName of each candidate with the stored text, so reading and
// writing share one spelling. The match is exact, including case; an unknown name or a value that
// is not a string gives the fallback.
template <class Enum, std::size_t N>
Enum enumOr(const Json &object, const char *key, const std::array<Enum, N> &values, Enum fallback)
{
    if (!object.contains(key) || !object[key].is_string())
        return fallback;
    const QString name = json::toText(object[key]);
    for (Enum value : values) {
        if (enumName(value) == name)
            return value;
    }
    return fallback;
}

// Accepts one or two hour digits but exactly two for the minutes: "7:05" and "07:05" both give
// 07:05, while "7:5" and "24:00" give the fallback.
QTime timeOr(const Json &object, const char *key, QTime fallback)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,2}):(\\d{2})$"));
    if (!object.contains(key))
        return fallback;
    const QRegularExpressionMatch match = pattern.match(json::toText(object[key]));
    if (!match.hasMatch())
        return fallback;
    const int hour = match.captured(1).toInt();
    const int minute = match.captured(2).toInt();
    if (hour >= 24 || minute >= 60)
        return fallback;
    return QTime(hour, minute);
}

// Absent or null means 8 seconds, but another kind of value, such as the string "8", makes the
// whole setting unreadable.
int secondsOf(const Json &object)
{
    if (!object.contains("seconds") || object["seconds"].is_null())
        return 8;
    if (!object["seconds"].is_number())
        throw Unreadable{};
    const qint64 whole = json::toInt64(object["seconds"]).value_or(8);
    // Out-of-range numbers are pulled to the nearest limit, not refused: 500 becomes 120 and -3
    // becomes 0, which keeps the alert open until it is closed.
    return int(std::clamp<qint64>(whole, 0, NotifySettings::kMaxSeconds));
}

std::set<qint64> mutedOf(const Json &object)
{
    std::set<qint64> out;
    if (!object.contains("mutedAccounts") || object["mutedAccounts"].is_null())
        return out;
    if (!object["mutedAccounts"].is_array())
        throw Unreadable{};
    for (const Json &element : object["mutedAccounts"]) {
        // An element that is no integer is skipped alone; the other ids still count, and the set
        // drops duplicates.
        if (const std::optional<qint64> id = json::toInt64(element))
            out.insert(*id);
    }
    return out;
}

// Always two hour digits on a 24-hour clock, a form timeOr reads back; seconds are not stored.
QString clockText(QTime time)
{
    return time.toString(QStringLiteral("HH:mm"));
}

} // namespace

// These names are the stored form, not display text. Renaming one makes settings saved under the
// old name fall back to the default when read.
QString enumName(NotifyStyle value)
{
    switch (value) {
    case NotifyStyle::desktop: return QStringLiteral("desktop");
    case NotifyStyle::inApp: return QStringLiteral("inApp");
    case NotifyStyle::soundOnly: return QStringLiteral("soundOnly");
    }
    return QStringLiteral("desktop");
}

QString enumName(NotifyFilter value)
{
    switch (value) {
    case NotifyFilter::all: return QStringLiteral("all");
    case NotifyFilter::important: return QStringLiteral("important");
    case NotifyFilter::customers: return QStringLiteral("customers");
    }
    return QStringLiteral("all");
}

QString enumName(NotifyContent value)
{
    switch (value) {
    case NotifyContent::full: return QStringLiteral("full");
    case NotifyContent::subject: return QStringLiteral("subject");
    case NotifyContent::hidden: return QStringLiteral("hidden");
    }
    return QStringLiteral("full");
}

QString enumName(NotifyPosition value)
{
    return value == NotifyPosition::topRight ? QStringLiteral("topRight") : QStringLiteral("bottomRight");
}

// Display text only, never stored or compared; a value outside the enumerators gives an empty
// text.
QString notifyLabel(NotifyStyle value)
{
    switch (value) {
    case NotifyStyle::desktop: return QStringLiteral("Masaüstü uyarısı");
    case NotifyStyle::inApp: return QStringLiteral("Yalnız uygulama içinde");
    case NotifyStyle::soundOnly: return QStringLiteral("Yalnız ses");
    }
    return {};
}

QString notifyDescription(NotifyStyle value)
{
    switch (value) {
    case NotifyStyle::desktop:
        return QStringLiteral("Ekranın köşesinde, tüm pencerelerin üstünde Tolvi bildirimi (uygulama küçültülmüşken de).");
    case NotifyStyle::inApp: return QStringLiteral("Bildirim yalnız Tolvi Mail penceresinin köşesinde görünür.");
    case NotifyStyle::soundOnly: return QStringLiteral("Görsel bildirim gösterilmez, yalnız ses çalınır.");
    }
    return {};
}

QString notifyLabel(NotifyFilter value)
{
    switch (value) {
    case NotifyFilter::all: return QStringLiteral("Tüm yeni mailler");
    case NotifyFilter::important: return QStringLiteral("Yalnız önemli mailler");
    case NotifyFilter::customers: return QStringLiteral("Yalnız müşteri mailleri");
    }
    return {};
}

QString notifyLabel(NotifyContent value)
{
    switch (value) {
    case NotifyContent::full: return QStringLiteral("Gönderen, konu ve önizleme");
    case NotifyContent::subject: return QStringLiteral("Gönderen ve konu");
    case NotifyContent::hidden: return QStringLiteral("Yalnız \"Yeni mail\" (içerik gizli)");
    }
    return {};
}

QString notifyLabel(NotifyPosition value)
{
    return value == NotifyPosition::topRight ? QStringLiteral("Sağ üst") : QStringLiteral("Sağ alt");
}

NotifySettings NotifySettings::parse(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty())
        return {};
    const std::optional<Json> parsed = json::parse(*text);
    if (!parsed || !parsed->is_object())
        return {};
    const Json &o = *parsed;
    try {
        NotifySettings s;
        // Only a literal false switches these two off. A missing key, null or the string "false"
        // leaves them on, which is their default.
        s.enabled = !(o.contains("enabled") && o["enabled"].is_boolean() && !o["enabled"].get<bool>());
        s.showWhenFocused = !(o.contains("showWhenFocused") && o["showWhenFocused"].is_boolean()
                              && !o["showWhenFocused"].get<bool>());
        s.quietHours = json::isTrue(o, "quietHours");
        // The current field of s is passed as the fallback, so the defaults are kept in one place,
        // the struct.
        s.style = enumOr(o, "style", kNotifyStyles, s.style);
        s.sound = enumOr(o, "sound", kNotifySounds, s.sound);
        s.filter = enumOr(o, "filter", kNotifyFilters, s.filter);
        s.content = enumOr(o, "content", kNotifyContents, s.content);
        s.position = enumOr(o, "position", kNotifyPositions, s.position);
        s.customSoundPath = json::text(o, "customSoundPath");
        s.seconds = secondsOf(o);
        s.quietStart = timeOr(o, "quietStart", s.quietStart);
        s.quietEnd = timeOr(o, "quietEnd", s.quietEnd);
        s.mutedAccounts = mutedOf(o);
        return s;
    } catch (const Unreadable &) {
        // Drops s with the fields already read, so one unreadable value resets the others too.
        return {};
    }
}

QString NotifySettings::toJson() const
{
    Json o = Json::object();
    o["enabled"] = enabled;
    o["style"] = json::fromQString(enumName(style));
    o["sound"] = json::fromQString(enumName(sound));
    o["customSoundPath"] = json::fromQString(customSoundPath);
    o["filter"] = json::fromQString(enumName(filter));
    o["content"] = json::fromQString(enumName(content));
    o["position"] = json::fromQString(enumName(position));
    o["seconds"] = seconds;
    o["showWhenFocused"] = showWhenFocused;
    o["quietHours"] = quietHours;
    o["quietStart"] = json::fromQString(clockText(quietStart));
    o["quietEnd"] = json::fromQString(clockText(quietEnd));
    Json muted = Json::array();
    for (qint64 id : mutedAccounts) // std::set: ascending
        muted.push_back(id);
    o["mutedAccounts"] = std::move(muted);
    return json::dump(o);
}

NotifySettings NotifySettings::copyWith(const NotifySettingsChange &c) const
{
    NotifySettings s = *this;
    s.enabled = c.enabled.value_or(s.enabled);
    s.style = c.style.value_or(s.style);
    s.sound = c.sound.value_or(s.sound);
    s.customSoundPath = c.customSoundPath.value_or(s.customSoundPath);
    s.filter = c.filter.value_or(s.filter);
    s.content = c.content.value_or(s.content);
    s.position = c.position.value_or(s.position);
    // Clamped here as well as in parse, so a change cannot carry seconds outside 0 to 120.
    s.seconds = std::clamp(c.seconds.value_or(s.seconds), 0, kMaxSeconds);
    s.showWhenFocused = c.showWhenFocused.value_or(s.showWhenFocused);
    s.quietHours = c.quietHours.value_or(s.quietHours);
    // An invalid time is ignored like an empty field. Seconds are cut off (22:15:40 becomes 22:15)
    // because toJson stores only hours and minutes; otherwise a saved and reloaded object would
    // compare unequal.
    if (c.quietStart && c.quietStart->isValid())
        s.quietStart = QTime(c.quietStart->hour(), c.quietStart->minute());
    if (c.quietEnd && c.quietEnd->isValid())
        s.quietEnd = QTime(c.quietEnd->hour(), c.quietEnd->minute());
    // Replaces the whole set and merges nothing, so a caller muting one more account must pass the
    // old ids too; an empty set unmutes all.
    if (c.mutedAccounts)
        s.mutedAccounts = *c.mutedAccounts;
    return s;
}

bool NotifySettings::isQuiet(QTime time) const
{
    if (!quietHours)
        return false;
    // Compared as minutes since midnight: 22:00 is 1320 and 08:00 is 480.
    const int now = time.hour() * 60 + time.minute();
    const int start = quietStart.hour() * 60 + quietStart.minute();
    const int end = quietEnd.hour() * 60 + quietEnd.minute();
    if (start == end)
        return false;
    // A range within one day, such as 13:00 to 14:00, is 780 up to but not including 840.
    if (start < end)
        return start <= now && now < end;
    // The range passes midnight, so either side is enough: with 22:00 to 08:00, 23:30 (1410) and
    // 07:59 (479) are quiet, 08:00 (480) is not.
    return now >= start || now < end;
}
