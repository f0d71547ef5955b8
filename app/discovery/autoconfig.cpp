/*
 * Finds the IMAP and SMTP servers for a mail address by trying sources in turn. lookupAutoconfig
 * puts a time limit around lookupSteps, which fetches XML documents one at a time and, when none
 * is usable, probes conventional host names. A body fetched with status 200 goes to
 * parseAutoconfig, which collects the server elements, has serverOf check them and lets preferred
 * pick one per protocol. The steps share one deadline, and a source that fails gives an empty
 * result so that the next gets its turn.
 */
#include "discovery/autoconfig.h"

#include "core/timed_wait.h"
#include "discovery/account_discovery.h"
#include "net/host_domain.h"
#include "net/http/https_get.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QUrl>
#include <QXmlStreamReader>
#include <algorithm>
#include <climits>

namespace {

// The root counts as level 1. The fields read below sit at level 4 (clientConfig, emailProvider,
// incomingServer, hostname), so 16 leaves room for other elements.
constexpr int kMaxDepth = 16;

// The fields of one incomingServer or outgoingServer element, as written.
struct ServerElement {
    bool incoming = false;
    QString type;
    QString hostname;
    QString port;
    QString socketType;
    QString username;
};

// Turns the raw texts into a server, or nothing when host or port is unusable. For example.com,
// "mail.%EMAILDOMAIN%" becomes "mail.example.com"; the host check comes after the replacement
// because "%" would not pass it.
std::optional<AutoconfigServer> serverOf(const ServerElement &element, const QString &domain)
{
    AutoconfigServer server;
    server.host = QString(element.hostname).replace(QLatin1String("%EMAILDOMAIN%"), domain);
    if (!isPlausibleHostName(server.host))
        return std::nullopt;
    bool ok = false;
    server.port = element.port.toInt(&ok);
    if (!ok || server.port < 1 || server.port > 65535)
        return std::nullopt;
    // A missing or unknown socket type ends as plain, which preferred takes only as a last choice.
    if (element.socketType.compare(QLatin1String("SSL"), Qt::CaseInsensitive) == 0)
        server.socketType = SocketType::ssl;
    else if (element.socketType.compare(QLatin1String("STARTTLS"), Qt::CaseInsensitive) == 0)
        server.socketType = SocketType::starttls;
    else
        server.socketType = SocketType::plain;
    server.localPartUser = element.username == QLatin1String("%EMAILLOCALPART%");
    return server;
}

// A plain server would carry the password in clear: it is taken only when the document
// offers nothing encrypted of that kind.
std::optional<AutoconfigServer> preferred(const QList<AutoconfigServer> &servers)
{
    const auto encrypted = std::find_if(servers.begin(), servers.end(), [](const AutoconfigServer &s) {
        return s.socketType != SocketType::plain;
    });
    if (encrypted != servers.end())
        return *encrypted;
    if (!servers.isEmpty())
        return servers.first();
    return std::nullopt;
}

// The host of the MX record with the lowest preference (the first of equals).
QString preferredMxHost(const QStringList &records)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    QString best;
    int bestPreference = INT_MAX;
    for (const QString &record : records) {
        // One record is passed at a time so that the host stays paired with its own preference.
        const QStringList host = mxHosts({record});
        if (host.isEmpty())
            continue;
        bool ok = false;
        int preference = record.trimmed().section(space, 0, 0).toInt(&ok);
        if (!ok)
            preference = INT_MAX - 1;
        // The strict comparison keeps the first of equals: "20 b.example", "10 a.example", "10
        // c.example" gives a.example.
        if (best.isEmpty() || preference < bestPreference) {
            best = host.first();
            bestPreference = preference;
        }
    }
    return best;
}

QUrl documentUrl(const QString &pattern, const QString &domain, const QString &email)
{
    QUrl url(pattern.arg(domain));
    if (!email.isEmpty())
        url.setQuery(QStringLiteral("emailaddress=") + QString::fromLatin1(QUrl::toPercentEncoding(email)));
    return url;
}

// A document of the ISP database: "<base>/v1.1/<domain>" for a base address as the build setting
// documents it; a setting written as a pattern with "%1" (as earlier builds took it) is used as
// it stands.
QUrl ispDocumentUrl(const QString &base, const QString &domain)
{
    if (base.contains(QLatin1String("%1")))
        return documentUrl(base, domain, QString());
    QUrl url(base);
    // Trailing slashes go first, so the base paths "/db" and "/db/" both give
    // "/db/v1.1/example.com".
    QString path = url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + QStringLiteral("/v1.1/") + domain);
    return url;
}

// Cuts a step's time-out to what is left overall: with 2500 ms remaining, a 6000 ms step gets
// 2500; after expiry it gets 0.
std::chrono::milliseconds within(const QDeadlineTimer &deadline, std::chrono::milliseconds step)
{
    return std::min(step, std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime())));
}

// The parameters are taken by value because the coroutine can still need them after the caller's
// temporaries are gone. A failed request, another status and an unreadable document all end as
// nothing.
QCoro::Task<std::optional<AutoconfigConfig>> fetchDocument(QUrl url, QString domain,
                                                           std::chrono::milliseconds timeout)
{
    const HttpHeaders headers{{QByteArrayLiteral("Accept"), QByteArrayLiteral("application/xml, text/xml;q=0.9, */*;q=0.1")}};
    try {
        const HttpsResponse response = co_await httpsGet(url, headers, timeout, kMaxAutoconfigBytes);
        if (response.status == 200)
            co_return parseAutoconfig(response.body, domain);
    } catch (...) {
    }
    co_return std::nullopt;
}

// The usual host names of a domain: IMAP over TLS on imap.<domain>, SMTP over TLS on
// smtp.<domain>, else submission with STARTTLS there (not probed: it starts in plain text).
QCoro::Task<std::optional<AutoconfigConfig>> probeHostNames(QString domain, TlsProbe probe, QDeadlineTimer deadline)
{
    if (deadline.hasExpired())
        co_return std::nullopt;
    const QString imapHost = QStringLiteral("imap.") + domain;
    const bool imapAnswers = co_await probe(imapHost, 993);
    // IMAP decides: without an answer on 993 the whole guess is dropped and SMTP is not tried.
    if (!imapAnswers)
        co_return std::nullopt;
    const QString smtpHost = QStringLiteral("smtp.") + domain;
    // Stays false when the deadline passes before the probe, which selects port 587 with STARTTLS.
    bool smtpSsl = false;
    if (!deadline.hasExpired())
        smtpSsl = co_await probe(smtpHost, 465);
    AutoconfigConfig config;
    config.imap = AutoconfigServer{imapHost, 993, SocketType::ssl, false};
    config.smtp = smtpSsl ? AutoconfigServer{smtpHost, 465, SocketType::ssl, false}
                          : AutoconfigServer{smtpHost, 587, SocketType::starttls, false};
    co_return config;
}

QCoro::Task<std::optional<AutoconfigConfig>> lookupSteps(QString email, DiscoveryEndpoints endpoints,
                                                         QDeadlineTimer deadline)
{
    const QString domain = emailDomain(email);
    if (!isPlausibleHostName(domain))
        co_return std::nullopt;

    std::optional<AutoconfigConfig> found = co_await fetchDocument(
        documentUrl(endpoints.autoconfigUrl, domain, email), domain, within(deadline, endpoints.fetchTimeout));
    if (found || deadline.hasExpired())
        co_return found;

    QString mxDomain;
    try {
        const DnsLookup lookup = endpoints.lookupOrDefault();
        mxDomain = registrableDomain(preferredMxHost(co_await lookup(domain, QStringLiteral("MX"))));
    } catch (...) {
    }
    // An MX host under the address's own domain adds no new source; clearing it avoids asking for
    // the same documents twice.
    if (mxDomain == domain || !isPlausibleHostName(mxDomain))
        mxDomain.clear();

    QList<QUrl> documents;
    if (!mxDomain.isEmpty())
        documents << documentUrl(endpoints.autoconfigUrl, mxDomain, email);
    if (!endpoints.ispDatabaseUrl.isEmpty()) {
        // The database is a third party: it learns the domain, never the address.
        documents << ispDocumentUrl(endpoints.ispDatabaseUrl, domain);
        if (!mxDomain.isEmpty())
            documents << ispDocumentUrl(endpoints.ispDatabaseUrl, mxDomain);
    }
    for (const QUrl &url : documents) {
        if (deadline.hasExpired())
            co_return std::nullopt;
        // The address's own domain is passed even for a document of the MX domain, because
        // %EMAILDOMAIN% stands for the address.
        found = co_await fetchDocument(url, domain, within(deadline, endpoints.fetchTimeout));
        if (found)
            co_return found;
    }
    co_return co_await probeHostNames(domain, endpoints.probeOrDefault(), deadline);
}

} // namespace

// The first and last characters must be a letter or digit, so "example.com-" is refused. A name
// that toAce cannot convert comes back empty and fails the pattern. The pattern alone would let
// "a..b" pass, hence the separate test for two dots.
bool isPlausibleHostName(const QString &host)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?")));
    if (host.isEmpty() || host.size() > 253)
        return false;
    const QString ace = QString::fromLatin1(QUrl::toAce(host));
    return pattern.match(ace).hasMatch() && !ace.contains(QLatin1String(".."));
}

std::optional<AutoconfigConfig> parseAutoconfig(const QByteArray &xml, const QString &domain)
{
    if (xml.size() > kMaxAutoconfigBytes)
        return std::nullopt;
    QXmlStreamReader reader(xml);
    // Names of the open elements, root first; its size is the depth that the cases below test.
    QStringList path;
    QString text;
    std::optional<ServerElement> server;
    QList<AutoconfigServer> imap;
    QList<AutoconfigServer> smtp;
    AutoconfigConfig config;
    bool haveDisplayName = false;

    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD: // no declarations, so no entity expansion of any kind
        case QXmlStreamReader::EntityReference:
            return std::nullopt;
        case QXmlStreamReader::StartElement:
            path << reader.name().toString();
            text.clear();
            if (path.size() > kMaxDepth || (path.size() == 1 && path.first() != QLatin1String("clientConfig")))
                return std::nullopt;
            if (path.size() == 3 && path[1] == QLatin1String("emailProvider")
                && (path[2] == QLatin1String("incomingServer") || path[2] == QLatin1String("outgoingServer"))) {
                server = ServerElement{};
                server->incoming = path[2] == QLatin1String("incomingServer");
                server->type = reader.attributes().value(QLatin1String("type")).toString();
            }
            break;
        case QXmlStreamReader::Characters:
            text += reader.text();
            break;
        case QXmlStreamReader::EndElement: {
            // With the closed element removed, the size is its parent's depth: 3 means a field
            // such as hostname has ended, 2 the server element itself.
            const QString name = path.takeLast();
            const QString value = text.trimmed();
            text.clear();
            if (server && path.size() == 3) {
                if (name == QLatin1String("hostname"))
                    server->hostname = value;
                else if (name == QLatin1String("port"))
                    server->port = value;
                else if (name == QLatin1String("socketType"))
                    server->socketType = value;
                else if (name == QLatin1String("username"))
                    server->username = value;
            } else if (server && path.size() == 2) {
                if (const std::optional<AutoconfigServer> s = serverOf(*server, domain)) {
                    if (server->incoming && server->type == QLatin1String("imap"))
                        imap << *s;
                    else if (!server->incoming && server->type == QLatin1String("smtp"))
                        smtp << *s;
                }
                // Without this, fields at the same depth in a later, unrelated element would be
                // written into the old server.
                server.reset();
            } else if (path.size() == 2 && path[1] == QLatin1String("emailProvider")
                       && name == QLatin1String("displayName") && !haveDisplayName) {
                config.displayName = value;
                haveDisplayName = true;
            }
            break;
        }
        default:
            break;
        }
    }
    // An error near the end discards the servers already collected, so a truncated document counts
    // as none.
    if (reader.hasError())
        return std::nullopt;
    config.imap = preferred(imap);
    config.smtp = preferred(smtp);
    return config;
}

QCoro::Task<std::optional<AutoconfigConfig>> lookupAutoconfig(QString email, DiscoveryEndpoints endpoints)
{
    try {
        // The deadline lets the steps stop between requests, while withTimeout bounds the wait
        // during one.
        const QDeadlineTimer deadline(endpoints.totalTimeout);
        const auto limit = endpoints.totalTimeout;
        // The outer optional is empty when the time ran out, the inner one when the search ended
        // without a find.
        std::optional<std::optional<AutoconfigConfig>> result =
            co_await withTimeout(lookupSteps(std::move(email), std::move(endpoints), deadline), limit);
        if (result)
            co_return std::move(*result);
    } catch (...) {
    }
    co_return std::nullopt;
}
