#pragma once
#include "core/export.h"
#include "core/json_fwd.h"

#include <QString>

// One alert: a desktop alert or an in-app card; also the JSON object the alert window receives.
struct TOLVI_EXPORT NotifyItem {
    static constexpr quint32 kDefaultColor = 0xff1d4ed8;

    qint64 mailId = 0; // 0: belongs to no mail
    qint64 accountId = 0;
    QString account = QStringLiteral(""); // the line naming the account
    QString title = QStringLiteral("");
    QString subject = QStringLiteral("");
    QString preview = QStringLiteral("");
    qint64 date = 0; // ms since the epoch
    bool important = false;
    quint32 color = kDefaultColor; // ARGB
    bool test = false;             // a test or hint item: clicking it opens no mail

    bool operator==(const NotifyItem &) const = default;

    // The keys in the order of the fields; the date as ISO-8601 text with its offset.
    Json toJson() const;
    // Numbers for the ids and the colour (fractions cut off; another kind throws Failure), any
    // value of the text keys as its text, the current time for a missing or unreadable date.
    static NotifyItem fromJson(const Json &object);
};
