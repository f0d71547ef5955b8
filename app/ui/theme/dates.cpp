/*
 * Turns a date into text for display, the shorter forms by its distance in calendar days from a
 * given now. The tests run from nearest to farthest and the first match wins, so their order
 * matters.
 */
#include "ui/theme/dates.h"

#include <QLocale>

QString longDate(const QDateTime &date)
{
    return QLocale().toString(date, QStringLiteral("d MMMM yyyy dddd, HH:mm"));
}

QString shortDate(const QDateTime &date, const QDateTime &now)
{
    const QDate day = date.date();
    const QDate today = now.date();
    if (day == today)
        return QLocale().toString(date, QStringLiteral("HH:mm"));
    // Tested before the year, so 31 December seen on 1 January is still "Dün".
    if (day == today.addDays(-1))
        return QStringLiteral("Dün");
    if (day.year() == today.year())
        return QLocale().toString(date, QStringLiteral("d MMM"));
    return QLocale().toString(date, QStringLiteral("dd.MM.yyyy"));
}

QString dateGroup(const QDateTime &date, const QDateTime &now)
{
    const QDate day = date.date();
    const QDate today = now.date();
    const qint64 days = day.daysTo(today);
    if (days <= 0)
        return QStringLiteral("Bugün");
    if (days == 1)
        return QStringLiteral("Dün");
    // Tested before the month: on 3 March 2025, 25 February is 6 days back and falls here, while
    // 24 February gets its month's name.
    if (days <= 6)
        return QStringLiteral("Bu hafta");
    if (day.year() == today.year() && day.month() == today.month())
        return QStringLiteral("Bu ay");
    QString label = QLocale().toString(day, QStringLiteral("MMMM yyyy"));
    if (!label.isEmpty())
        label.replace(0, 1, label.at(0).toUpper());
    return label;
}
