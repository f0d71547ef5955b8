#pragma once
#include "core/export.h"

#include <QDateTime>
#include <QString>

// The date texts of the screens, in the default locale (start-up sets Turkish). Days are
// calendar days of local time, so a day of 23 or 25 hours (a daylight-saving change) is still
// one day.

// "5 Mart 2025 Çarşamba, 14:07".
TOLVI_EXPORT QString longDate(const QDateTime &date);
// "HH:mm" today, "Dün" the calendar day before, "d MMM" in the same year (also later in it),
// else "dd.MM.yyyy".
TOLVI_EXPORT QString shortDate(const QDateTime &date, const QDateTime &now = QDateTime::currentDateTime());
// The message list's group: "Bugün" (today or later), "Dün", "Bu hafta" (2 to 6 days ago),
// "Bu ay" (earlier in the same month), else the month and year ("Ocak 2025").
TOLVI_EXPORT QString dateGroup(const QDateTime &date, const QDateTime &now);
