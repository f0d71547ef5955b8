/*
 * Moves a contact between its database row, the server's JSON and the struct. Both readers fetch
 * texts through the textOf helpers, so a missing or null text becomes an empty string. toApi
 * writes the editable fields back under the same keys that fromApi reads.
 */
#include "contact.h"

namespace {

QString textOf(const Row &row, const QString &column)
{
    return row.text(column, QStringLiteral(""));
}

QString textOf(const Json &object, const char *key)
{
    return json::text(object, key, QStringLiteral(""));
}

} // namespace

Contact Contact::fromRow(const Row &row)
{
    Contact c;
    // Kept optional, so that a NULL id stays distinct from the number 0.
    c.id = row.optionalInteger(QStringLiteral("id"));
    c.accountId = row.integer(QStringLiteral("account_id"));
    c.remoteId = row.optionalInteger(QStringLiteral("remote_id"));
    c.name = textOf(row, QStringLiteral("name"));
    c.email = textOf(row, QStringLiteral("email"));
    c.phone = textOf(row, QStringLiteral("phone"));
    c.mobile = textOf(row, QStringLiteral("mobile"));
    c.company = textOf(row, QStringLiteral("company"));
    c.title = textOf(row, QStringLiteral("title"));
    c.notes = textOf(row, QStringLiteral("notes"));
    c.favorite = row.flag(QStringLiteral("favorite"));
    return c;
}

// Does not set id, because the "id" of the object is the remote one. A value that is not an object
// gives a contact with the account id, empty texts and no favorite mark.
Contact Contact::fromApi(qint64 accountId, const Json &object)
{
    Contact c;
    c.accountId = accountId;
    if (object.is_object()) {
        // An id that is not a JSON number, such as the text "12", leaves remoteId without a value.
        if (auto it = object.find("id"); it != object.end())
            c.remoteId = json::toInt64(*it);
    }
    c.name = textOf(object, "name");
    c.email = textOf(object, "email");
    c.phone = textOf(object, "phone");
    c.mobile = textOf(object, "mobile");
    c.company = textOf(object, "company");
    c.title = textOf(object, "title");
    c.notes = textOf(object, "notes");
    c.favorite = json::isTrue(object, "favorite");
    return c;
}

// Json keeps insertion order, so the order of these assignments is the order of the keys sent. The
// three ids are not part of the body.
Json Contact::toApi() const
{
    Json o = Json::object();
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
