// The service's operations on top of the generic calls: paths, parameters and body keys in
// the order the service documents, and the shape checks of the answers.
#include "api/tolvi_api.h"
#include "core/json.h"

namespace {

Json str(const QString &text) { return json::fromQString(text); }

// An empty list still gives a JSON array, [], never null; uids 4 and 9 give [4,9].
Json uidList(const QList<qint64> &uids)
{
    Json list = Json::array();
    for (qint64 uid : uids)
        list.push_back(uid);
    return list;
}

Json textList(const QStringList &texts)
{
    Json list = Json::array();
    for (const QString &t : texts)
        list.push_back(str(t));
    return list;
}

// The parameters shared by message() and attachment(); folder comes first, and attachment()
// appends part after uid, because the order of the vector is the order sent.
ApiQuery folderQuery(const QString &folder, qint64 uid)
{
    ApiQuery q;
    q.emplace_back(QStringLiteral("folder"), str(folder));
    q.emplace_back(QStringLiteral("uid"), Json(uid));
    return q;
}

// An answer that must be an object, as a fresh copy.
Json requireObject(Json answer)
{
    // An array, a string or null is refused here, so callers may look up keys in the result
    // without checking its type again.
    if (!answer.is_object())
        throw ApiFormatException();
    return answer;
}

// The list under key, every element an object.
QList<Json> objectList(const Json &answer, const char *key)
{
    if (!answer.is_object())
        throw ApiFormatException();
    auto it = answer.find(key);
    if (it == answer.end() || !it->is_array())
        throw ApiFormatException();
    QList<Json> out;
    out.reserve(qsizetype(it->size()));
    for (const Json &element : *it) {
        // One element of the wrong type fails the whole answer; the elements already gathered are
        // thrown away with out, so a caller never sees a partial list.
        if (!element.is_object())
            throw ApiFormatException();
        out.append(element);
    }
    return out;
}

// The texts of a list under key; non-strings as their text.
QStringList textsOf(const Json &list)
{
    QStringList out;
    for (const Json &element : list)
        out.append(json::toText(element));
    return out;
}

// Where the translation status lists its languages, in the order they are looked for.
constexpr const char *kLanguageKeys[] = {"targets", "languages"};

// An object without an id gives a null Json instead of an exception; only an answer that is no
// object throws. Callers therefore have to expect null.
Json idOf(const Json &answer)
{
    const Json object = requireObject(answer);
    auto it = object.find("id");
    return it == object.end() ? Json() : *it;
}

// A new item is POSTed to its collection, a stored one PUT to its own path; the answer's id.
QCoro::Task<Json> saveInCollection(TolviApi *api, QString token, QString collection, Json body,
                                   std::optional<qint64> remoteId)
{
    Json answer;
    // The presence of remoteId decides, not its value: 42 with "/contacts" is a PUT to
    // "/contacts/42", and a stored 0 would still be a PUT, to "/contacts/0". The other arguments
    // are held by value, so they stay alive while the request is suspended.
    if (remoteId)
        answer = co_await api->put(token, collection + QLatin1Char('/') + QString::number(*remoteId), std::move(body));
    else
        answer = co_await api->post(token, collection, std::move(body));
    co_return idOf(answer);
}

} // namespace

QCoro::Task<Json> TolviApi::login(QString email, QString password)
{
    Json body = Json::object();
    body["email"] = str(email);
    body["password"] = str(password);
    body["device"] = str(QStringLiteral("Tolvi Mail Masaüstü · ") + deviceName());
    // There is no session token before the login, so none is passed and no Authorization header
    // goes out.
    Json answer = co_await post(std::nullopt, QStringLiteral("/auth/login"), std::move(body));
    co_return requireObject(std::move(answer));
}

// The answer is discarded without a shape check, but an HTTP or transport failure still reaches
// the caller as ApiException.
QCoro::Task<> TolviApi::logout(QString token) { co_await post(token, QStringLiteral("/auth/logout"), Json::object()); }

QCoro::Task<Json> TolviApi::me(QString token)
{
    Json answer = co_await get(token, QStringLiteral("/me"));
    co_return requireObject(std::move(answer));
}

QCoro::Task<QList<Json>> TolviApi::folders(QString token)
{
    const Json answer = co_await get(token, QStringLiteral("/folders"));
    // The elements are copied out, so the list does not depend on answer, which ends with this
    // coroutine.
    co_return objectList(answer, "folders");
}

// The four numbers are of one type and are sent in a different order than they are taken:
// uidvalidity, modseq, last_uid, min_uid. Swapped arguments compile without complaint, so match
// them by name at each call.
QCoro::Task<Json> TolviApi::sync(QString token, QString folder, qint64 lastUid, qint64 minUid, qint64 modseq,
                                 qint64 uidValidity)
{
    ApiQuery q;
    q.emplace_back(QStringLiteral("folder"), str(folder));
    // Zero is not null, so a 0 in these numbers is sent as "0" and not left out.
    q.emplace_back(QStringLiteral("uidvalidity"), Json(uidValidity));
    q.emplace_back(QStringLiteral("modseq"), Json(modseq));
    q.emplace_back(QStringLiteral("last_uid"), Json(lastUid));
    q.emplace_back(QStringLiteral("min_uid"), Json(minUid));
    q.emplace_back(QStringLiteral("limit"), Json(300));
    // A string, not a boolean; it goes out as it stands.
    q.emplace_back(QStringLiteral("with_text"), Json("true"));
    Json answer = co_await get(token, QStringLiteral("/sync"), std::move(q));
    co_return requireObject(std::move(answer));
}

QCoro::Task<Json> TolviApi::message(QString token, QString folder, qint64 uid)
{
    Json answer = co_await get(token, QStringLiteral("/message"), folderQuery(folder, uid));
    co_return requireObject(std::move(answer));
}

QCoro::Task<QByteArray> TolviApi::attachment(QString token, QString folder, qint64 uid, QString part)
{
    ApiQuery q = folderQuery(folder, uid);
    q.emplace_back(QStringLiteral("part"), str(part));
    // bytes() adds the "/attachment" path itself and returns the raw body, so there is no JSON
    // shape to check here.
    QByteArray body = co_await bytes(token, std::move(q));
    co_return body;
}

// Both add and remove are sent each time, an empty one as []. Like the other changes it goes
// through post(), which does not retry: after a transport failure the caller cannot tell whether
// the service applied it.
QCoro::Task<> TolviApi::flags(QString token, QString folder, QList<qint64> uids, QStringList add, QStringList remove)
{
    Json body = Json::object();
    body["folder"] = str(folder);
    body["uids"] = uidList(uids);
    body["add"] = textList(add);
    body["remove"] = textList(remove);
    co_await post(token, QStringLiteral("/messages/flags"), std::move(body));
}

QCoro::Task<> TolviApi::move(QString token, QString folder, QList<qint64> uids, QString target)
{
    Json body = Json::object();
    body["folder"] = str(folder);
    body["uids"] = uidList(uids);
    body["target"] = str(target);
    co_await post(token, QStringLiteral("/messages/move"), std::move(body));
}

QCoro::Task<QString> TolviApi::deleteMessages(QString token, QString folder, QList<qint64> uids)
{
    Json body = Json::object();
    body["folder"] = str(folder);
    body["uids"] = uidList(uids);
    const Json answer = co_await post(token, QStringLiteral("/messages/delete"), std::move(body));
    // The object check comes before the lookup, so a list or null fails as ApiFormatException.
    const QString result = json::text(requireObject(answer), "result");
    co_return result;
}

QCoro::Task<> TolviApi::send(QString token, Json body)
{
    // body goes out as the caller built it. Since post() never repeats a request, one call submits
    // the message at most once, and a retry is the caller's decision.
    co_await post(token, QStringLiteral("/send"), std::move(body));
}

QCoro::Task<QList<Json>> TolviApi::search(QString token, QString q)
{
    ApiQuery query;
    query.emplace_back(QStringLiteral("q"), str(q));
    query.emplace_back(QStringLiteral("folder"), Json(""));
    // At most 100 results are asked for, and no further page is requested.
    query.emplace_back(QStringLiteral("limit"), Json(100));
    const Json answer = co_await get(token, QStringLiteral("/search"), std::move(query));
    co_return objectList(answer, "results");
}

QCoro::Task<QList<Json>> TolviApi::contacts(QString token)
{
    const Json answer = co_await get(token, QStringLiteral("/contacts"));
    co_return objectList(answer, "contacts");
}

QCoro::Task<Json> TolviApi::saveContact(QString token, Contact contact, std::optional<qint64> remoteId)
{
    // toApi() runs before the first suspension, so the body is complete when the request starts.
    // The result is the id alone, possibly null, not the whole answer.
    Json answer = co_await saveInCollection(this, token, QStringLiteral("/contacts"), contact.toApi(), remoteId);
    co_return answer;
}

QCoro::Task<> TolviApi::deleteContact(QString token, qint64 remoteId)
{
    co_await deleteRequest(token, QStringLiteral("/contacts/") + QString::number(remoteId));
}

QCoro::Task<QList<Json>> TolviApi::directory(QString token)
{
    const Json answer = co_await get(token, QStringLiteral("/directory"));
    // The list is under "people", unlike its neighbours, whose key repeats the path.
    co_return objectList(answer, "people");
}

QCoro::Task<QList<Json>> TolviApi::signatures(QString token)
{
    const Json answer = co_await get(token, QStringLiteral("/signatures"));
    co_return objectList(answer, "signatures");
}

QCoro::Task<Json> TolviApi::saveSignature(QString token, SignatureItem signature, std::optional<qint64> remoteId)
{
    Json answer = co_await saveInCollection(this, token, QStringLiteral("/signatures"), signature.toApi(), remoteId);
    co_return answer;
}

QCoro::Task<> TolviApi::deleteSignature(QString token, qint64 remoteId)
{
    co_await deleteRequest(token, QStringLiteral("/signatures/") + QString::number(remoteId));
}

QCoro::Task<Json> TolviApi::translate(QString token, QStringList texts, std::optional<QString> target,
                                      std::optional<QString> fallback)
{
    Json body = Json::object();
    body["texts"] = textList(texts);
    // An absent target or fallback leaves its key out of the body instead of sending null; an
    // empty but present text is still sent.
    if (target)
        body["target"] = str(*target);
    if (fallback)
        body["fallback"] = str(*fallback);
    Json answer = co_await post(token, QStringLiteral("/translate"), std::move(body));
    co_return requireObject(std::move(answer));
}

QCoro::Task<QStringList> TolviApi::translateStatus(QString token)
{
    const Json answer = requireObject(co_await get(token, QStringLiteral("/translate/status")));
    for (const char *key : kLanguageKeys) {
        auto it = answer.find(key);
        // A key that is missing or holds no array is passed over: {"targets": null, "languages":
        // ["tr", "en"]} gives tr and en. An empty "targets" array does count, and ends the search
        // with an empty list.
        if (it != answer.end() && it->is_array()) {
            const QStringList codes = textsOf(*it);
            co_return codes;
        }
    }
    // Reached only when neither key holds an array; an empty result therefore means that the
    // service listed no languages.
    throw ApiFormatException();
}

QCoro::Task<QSet<QString>> TolviApi::messageIds(QString token)
{
    const Json answer = requireObject(co_await get(token, QStringLiteral("/messages/ids")));
    auto it = answer.find("ids");
    if (it == answer.end() || !it->is_array())
        throw ApiFormatException();
    QSet<QString> ids;
    // Repeated ids collapse into one entry, so the size of the set may be smaller than that of the
    // service's list.
    for (const QString &id : textsOf(*it))
        ids.insert(id);
    co_return ids;
}

QCoro::Task<QList<Json>> TolviApi::importMessages(QString token, Json messages)
{
    Json body = Json::object();
    // messages is moved in unchecked; the caller sees to its shape. Only the answer's "results"
    // list is verified.
    body["messages"] = std::move(messages);
    const Json answer = co_await post(token, QStringLiteral("/messages/import"), std::move(body));
    co_return objectList(answer, "results");
}
