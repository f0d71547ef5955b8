/*
 * Turns a ComposeDraft and its rich-text body into JSON and back, so that a composer's whole state
 * can be handed over and rebuilt. toJson and fromJson work over the same keys; the body's inserts
 * pass through deltaToJson and deltaFromJson, and ids through optionalId and idAt, which pair an
 * id that is not set with null. Writing sticks to a fixed set of keys, while reading is lenient: a
 * key that is absent leaves its field at a default, and a delta that cannot be read is refused as
 * a whole.
 */
#include "ui/compose/compose_draft.h"

#include "core/json.h"

#include <QVariant>

namespace {

Json optionalId(const std::optional<qint64> &id)
{
    return id ? Json(*id) : Json(nullptr);
}

std::optional<qint64> idAt(const Json &object, const char *key)
{
    // The object is const, and operator[] on a const object must not be asked for a key it lacks,
    // so the test has to come first.
    if (!object.contains(key))
        return std::nullopt;
    return json::toInt64(object[key]);
}

Json variantToJson(const QVariant &value)
{
    // A type without a case of its own is stored as its toString() text, and so it comes back as
    // text.
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toLongLong();
    case QMetaType::Double:
        return value.toDouble();
    default:
        return json::fromQString(value.toString());
    }
}

QVariant jsonToVariant(const Json &value)
{
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number_integer())
        return QVariant::fromValue(int(value.get<qint64>()));
    // Integers have to be taken before this test, because is_number() is true for them as well: 3
    // leaves through the branch above, 1.5 through this one.
    if (value.is_number())
        return value.get<double>();
    return json::toText(value);
}

} // namespace

Json deltaToJson(const Delta &ops)
{
    Json list = Json::array();
    for (const DeltaOp &op : ops) {
        Json item = Json::object();
        item["insert"] = json::fromQString(op.insert);
        // An op without attributes gets no "attributes" key at all; deltaFromJson reads the
        // missing key as an empty map.
        if (!op.attributes.isEmpty()) {
            Json attributes = Json::object();
            for (auto it = op.attributes.cbegin(); it != op.attributes.cend(); ++it)
                attributes[it.key().toStdString()] = variantToJson(it.value());
            item["attributes"] = std::move(attributes);
        }
        list.push_back(std::move(item));
    }
    return list;
}

std::optional<Delta> deltaFromJson(const Json &value)
{
    if (!value.is_array())
        return std::nullopt;
    Delta ops;
    for (const Json &item : value) {
        // One unusable item refuses the whole list, so the caller gets every insert or none. An
        // insert that is not a string, such as an embedded object, ends here too.
        if (!item.is_object() || !item.contains("insert") || !item["insert"].is_string())
            return std::nullopt;
        DeltaOp op;
        op.insert = json::toText(item["insert"]);
        if (item.contains("attributes")) {
            const Json &attributes = item["attributes"];
            if (!attributes.is_object() && !attributes.is_null())
                return std::nullopt;
            // A null "attributes" counts as none, and a null value inside it is skipped: {"bold":
            // null, "italic": true} leaves italic alone.
            if (attributes.is_object())
                for (auto it = attributes.begin(); it != attributes.end(); ++it)
                    if (!it.value().is_null())
                        op.attributes.insert(QString::fromStdString(it.key()), jsonToVariant(it.value()));
        }
        ops.append(std::move(op));
    }
    return ops;
}

Json ComposeDraft::toJson() const
{
    Json out = Json::object();
    out["fromId"] = optionalId(fromId);
    out["to"] = json::fromQString(to);
    out["body"] = json::fromQString(body);
    out["cc"] = json::fromQString(cc);
    out["bcc"] = json::fromQString(bcc);
    out["subject"] = json::fromQString(subject);
    out["delta"] = delta ? deltaToJson(*delta) : Json(nullptr);
    out["signatureId"] = optionalId(signatureId);
    out["noSignature"] = noSignature;
    out["includeQuote"] = includeQuote;
    out["replyToId"] = optionalId(replyToId);
    out["forwardId"] = optionalId(forwardId);
    out["replyAll"] = replyAll;
    out["aiDraft"] = aiDraft;
    Json files = Json::array();
    for (const QMap<QString, QString> &file : attachments) {
        Json item = Json::object();
        // These three keys are written for each file, with an empty string where the map has no
        // such entry. The loop after them adds the map's other keys and skips those already
        // written.
        for (const char *key : {"path", "filename", "mime"})
            item[key] = json::fromQString(file.value(QString::fromLatin1(key)));
        for (auto it = file.cbegin(); it != file.cend(); ++it)
            if (!item.contains(it.key().toStdString()))
                item[it.key().toStdString()] = json::fromQString(it.value());
        files.push_back(std::move(item));
    }
    out["attachments"] = std::move(files);
    out["edited"] = edited;
    if (!plainText.isEmpty())
        out["plainText"] = json::fromQString(plainText);
    return out;
}

ComposeDraft ComposeDraft::fromJson(const Json &object)
{
    ComposeDraft d;
    if (!object.is_object())
        return d;
    d.fromId = idAt(object, "fromId");
    d.to = json::text(object, "to");
    d.cc = json::text(object, "cc");
    d.bcc = json::text(object, "bcc");
    d.subject = json::text(object, "subject");
    d.body = json::text(object, "body");
    // Null or a missing key leaves delta unset. A value that cannot be read sets it to an empty
    // list instead, so has_value() still tells that a delta was there.
    if (object.contains("delta") && !object["delta"].is_null())
        d.delta = deltaFromJson(object["delta"]).value_or(Delta{});
    d.signatureId = idAt(object, "signatureId");
    d.noSignature = json::isTrue(object, "noSignature");
    // This flag defaults to true, so a literal false alone turns it off; a missing key, null or
    // the text "false" all keep the quote.
    d.includeQuote = !(object.contains("includeQuote") && object["includeQuote"].is_boolean() &&
                       !object["includeQuote"].get<bool>());
    d.replyToId = idAt(object, "replyToId");
    d.forwardId = idAt(object, "forwardId");
    d.replyAll = json::isTrue(object, "replyAll");
    d.aiDraft = json::isTrue(object, "aiDraft");
    if (object.contains("attachments") && object["attachments"].is_array()) {
        for (const Json &item : object["attachments"]) {
            if (!item.is_object())
                continue;
            QMap<QString, QString> file;
            for (auto it = item.begin(); it != item.end(); ++it)
                file.insert(QString::fromStdString(it.key()), json::toText(it.value()));
            d.attachments.append(std::move(file));
        }
    }
    d.edited = json::isTrue(object, "edited");
    d.plainText = json::text(object, "plainText");
    return d;
}
