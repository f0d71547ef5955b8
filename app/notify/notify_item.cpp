/*
 * Converts an alert to and from the JSON object used to pass it on. Reading is strict about the
 * object itself and its numbers, which throw Failure, but lenient about the date.
 */
#include "notify/notify_item.h"

#include "core/failure.h"
#include "core/json.h"

#include <QDateTime>

namespace {

// The fallback covers only an absent key; a key that is present but does not convert throws, with
// the key's name in the message.
qint64 numberOr(const Json &object, const char *key, qint64 fallback)
{
    if (!object.contains(key))
        return fallback;
    const std::optional<qint64> value = json::toInt64(object[key]);
    if (!value)
        throw Failure(QStringLiteral("bildirim alanı sayı değil: ") + QString::fromLatin1(key));
    return *value;
}

} // namespace

Json NotifyItem::toJson() const
{
    Json o = Json::object();
    o["mailId"] = mailId;
    o["accountId"] = accountId;
    o["account"] = json::fromQString(account);
    o["title"] = json::fromQString(title);
    o["subject"] = json::fromQString(subject);
    o["preview"] = json::fromQString(preview);
    // The explicit offset makes the text end in something like +03:00; plain local time would be
    // written without one, and a reader in another zone would get another moment.
    o["date"] = json::fromQString(QDateTime::fromMSecsSinceEpoch(date).toOffsetFromUtc(
        QDateTime::fromMSecsSinceEpoch(date).offsetFromUtc()).toString(Qt::ISODateWithMs));
    o["important"] = important;
    o["color"] = qint64(color);
    o["test"] = test;
    return o;
}

NotifyItem NotifyItem::fromJson(const Json &o)
{
    if (!o.is_object())
        throw Failure(QStringLiteral("bildirim bir nesne değil"));
    NotifyItem item;
    item.mailId = numberOr(o, "mailId", 0);
    item.accountId = numberOr(o, "accountId", 0);
    item.color = quint32(numberOr(o, "color", kDefaultColor));
    item.account = json::text(o, "account");
    item.title = json::text(o, "title");
    item.subject = json::text(o, "subject");
    item.preview = json::text(o, "preview");
    const QDateTime date = QDateTime::fromString(json::text(o, "date"), Qt::ISODateWithMs);
    item.date = date.isValid() ? date.toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch();
    item.important = json::isTrue(o, "important");
    item.test = json::isTrue(o, "test");
    return item;
}
