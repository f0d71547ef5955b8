/*
 * Converts address-book entries between database rows, the service's JSON objects and Contact
 * records. A row supplies both ids, whereas an object from the service leaves the local id unset
 * until the entry is stored. Writing goes towards the service only and carries neither id.
 */
#include "model/contact.h"

#include "core/json.h"

Contact Contact::fromRow(const Row &row)
{
    Contact c;
    c.id = row.optionalInteger(QStringLiteral("id"));
    c.accountId = row.integer(QStringLiteral("account_id"));
    // NULL stays empty instead of turning into 0, so an entry without a remote id is not taken for
    // one whose id is 0.
    c.remoteId = row.optionalInteger(QStringLiteral("remote_id"));
    c.name = row.text(QStringLiteral("name"));
    c.email = row.text(QStringLiteral("email"));
    c.phone = row.text(QStringLiteral("phone"));
    c.mobile = row.text(QStringLiteral("mobile"));
    c.company = row.text(QStringLiteral("company"));
    c.title = row.text(QStringLiteral("title"));
    c.notes = row.text(QStringLiteral("notes"));
    c.favorite = row.flag(QStringLiteral("favorite"));
    return c;
}

Contact Contact::fromApi(qint64 accountId, const Json &object)
{
    Contact c;
    c.accountId = accountId;
    // Any other JSON value skips the look-up and leaves remoteId empty.
    if (object.is_object()) {
        if (auto it = object.find("id"); it != object.end())
            c.remoteId = json::toInt64(*it);
    }
    c.name = json::text(object, "name");
    c.email = json::text(object, "email");
    c.phone = json::text(object, "phone");
    c.mobile = json::text(object, "mobile");
    c.company = json::text(object, "company");
    c.title = json::text(object, "title");
    c.notes = json::text(object, "notes");
    c.favorite = json::isTrue(object, "favorite");
    return c;
}

Json Contact::toApi() const
{
    Json o = Json::object();
    // An empty text is sent as "" rather than left out.
    o["name"] = name.toStdString();
    o["email"] = email.toStdString();
    o["phone"] = phone.toStdString();
    o["mobile"] = mobile.toStdString();
    o["company"] = company.toStdString();
    o["title"] = title.toStdString();
    o["notes"] = notes.toStdString();
    o["favorite"] = favorite;
    return o;
}
