/*
 * Asks DNS-over-HTTPS resolvers for the records of a name, one resolver after the other until one
 * gives a usable answer. dohLookup builds each request, and answerOf separates a real answer,
 * which may be an empty list, from a refusal. A refusal or an exception moves on to the next
 * resolver and leaves its reason in note, which ends up in the final failure.
 */
#include "discovery/dns_over_https.h"

#include "core/failure.h"
#include "core/json.h"
#include "net/http/https_get.h"

#include <QUrlQuery>
#include <stdexcept>

namespace {

// A resolver's answer is a few hundred bytes; anything far beyond is not one.
constexpr qint64 kMaxAnswerBytes = 64 * 1024;

// The numbers are the DNS record type codes, which the JSON answer uses in its "type" fields.
// Another type throws before any request is sent.
int typeCode(const QString &type)
{
    if (type == QLatin1String("A"))
        return 1;
    if (type == QLatin1String("MX"))
        return 15;
    throw std::invalid_argument("unsupported DNS record type");
}

// The answer's records of the asked type; nothing when the resolver refused the query,
// with the reason in note.
std::optional<QStringList> answerOf(const HttpsResponse &response, int code, QString &note)
{
    if (response.status != 200) {
        note = QStringLiteral("HTTP %1").arg(response.status);
        return std::nullopt;
    }
    const std::optional<Json> doc = json::parse(response.text());
    if (!doc || !doc->is_object()) {
        note = QStringLiteral("yanıt çözümlenemedi");
        return std::nullopt;
    }
    const auto statusIt = doc->find("Status");
    // A missing status counts as 2, a server failure, so the answer is refused.
    const Json status = statusIt == doc->end() ? Json(2) : *statusIt;
    const std::optional<qint64> statusCode = json::toInt64(status);
    // 0 is success and 3 means that the name does not exist. Both are definite answers, so 3 leads
    // to an empty list instead of another resolver.
    if (!statusCode || (*statusCode != 0 && *statusCode != 3)) {
        note = QStringLiteral("DNS durum ") + json::toText(status);
        return std::nullopt;
    }
    QStringList data;
    const auto answer = doc->find("Answer");
    if (answer == doc->end() || !answer->is_array())
        return data;
    for (const Json &entry : *answer) {
        if (!entry.is_object())
            continue;
        const auto entryType = entry.find("type");
        // An answer can also carry records of other types, such as the CNAME that led to the
        // address.
        if (entryType == entry.end() || json::toInt64(*entryType) != code)
            continue;
        data << json::text(entry, "data");
    }
    return data;
}

} // namespace

QList<QUrl> DohResolvers::defaultUrls()
{
    QList<QUrl> urls;
    for (const QLatin1String url : discovery_config::kDohResolvers)
        urls << QUrl(url);
    return urls;
}

QCoro::Task<QStringList> dohLookup(QString name, QString type, DohResolvers resolvers)
{
    const int code = typeCode(type);
    const HttpHeaders headers{{QByteArrayLiteral("Accept"), QByteArrayLiteral("application/dns-json")}};
    // Resolvers take international names only in their ASCII form.
    const QByteArray ace = QUrl::toAce(name);
    const QString asciiName = ace.isEmpty() ? name : QString::fromLatin1(ace);
    // Kept as the reason when the list of resolvers is empty.
    QString note = QStringLiteral("çözümleyici yok");
    for (const QUrl &resolver : resolvers.urls) {
        QUrl url = resolver;
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("name"), asciiName);
        query.addQueryItem(QStringLiteral("type"), type);
        url.setQuery(query);
        try {
            const HttpsResponse response =
                co_await httpsGet(url, headers, resolvers.timeout, kMaxAnswerBytes);
            if (std::optional<QStringList> data = answerOf(response, code, note))
                co_return *data;
        } catch (const std::exception &e) {
            note = failureText(e);
        }
    }
    throw Failure(QStringLiteral("DNS sorgusu yanıtsız: ") + note);
}
