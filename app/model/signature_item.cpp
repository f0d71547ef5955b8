/*
 * Converts a signature between a database row, the struct and the mail service's JSON object.
 * fromRow restores a stored signature with its local id, fromApi builds one from the service's
 * object, and toApi builds the object to send, which carries neither id nor the account. The
 * designer's document travels as text in dataJson and is parsed again only in toApi.
 */
#include "model/signature_item.h"

#include "core/json.h"

SignatureItem SignatureItem::fromRow(const Row &row)
{
    SignatureItem s;
    s.id = row.optionalInteger(QStringLiteral("id"));
    s.accountId = row.integer(QStringLiteral("account_id"));
    s.remoteId = row.optionalInteger(QStringLiteral("remote_id"));
    s.name = row.text(QStringLiteral("name"));
    s.html = row.text(QStringLiteral("html"));
    s.plain = row.text(QStringLiteral("plain"));
    s.dataJson = row.text(QStringLiteral("data_json"), QStringLiteral("{}"));
    s.defaultNew = row.flag(QStringLiteral("default_new"));
    s.defaultReply = row.flag(QStringLiteral("default_reply"));
    return s;
}

SignatureItem SignatureItem::fromApi(qint64 accountId, const Json &object)
{
    // id stays empty: the object's own "id" is the service's number and goes to remoteId.
    SignatureItem s;
    s.accountId = accountId;
    if (object.is_object()) {
        if (auto it = object.find("id"); it != object.end())
            s.remoteId = json::toInt64(*it);
        // A null document counts as a missing one.
        if (auto it = object.find("data"); it != object.end() && !it->is_null())
            s.dataJson = json::dump(*it);
    }
    s.name = json::text(object, "name", QStringLiteral("İmza"));
    s.html = json::text(object, "html");
    s.plain = json::text(object, "plain");
    s.defaultNew = json::isTrue(object, "default_new");
    s.defaultReply = json::isTrue(object, "default_reply");
    return s;
}

Json SignatureItem::toApi() const
{
    // The document is sent as JSON, not as text; one that does not parse is sent empty.
    const std::optional<Json> data = json::parse(dataJson.isEmpty() ? QStringLiteral("{}") : dataJson);
    Json o = Json::object();
    // toStdString gives UTF-8, the encoding JSON strings need.
    o["name"] = name.toStdString();
    o["html"] = html.toStdString();
    o["plain"] = plain.toStdString();
    o["data"] = data ? *data : Json::object();
    o["default_new"] = defaultNew;
    o["default_reply"] = defaultReply;
    return o;
}
