#include "discovery/account_discovery.h"

#include "discovery/discovery_config.h"
#include "discovery/mail_provider.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

constexpr int kResolvedMxHosts = 4;

template <std::size_t N>
bool endsWithAny(const QStringList &hosts, const std::array<QLatin1String, N> &suffixes)
{
    return std::any_of(hosts.begin(), hosts.end(), [&](const QString &host) {
        return std::any_of(suffixes.begin(), suffixes.end(),
                           [&](QLatin1String suffix) { return host.endsWith(suffix); });
    });
}

bool isServiceAddress(const QString &address)
{
    const QString a = address.trimmed();
    const auto &all = discovery_config::kTolviServerAddresses;
    return std::any_of(all.begin(), all.end(), [&](QLatin1String known) { return a == known; });
}

// Free of the object, so a classification outlives the AccountDiscovery that started it.
QCoro::Task<DiscoveryResult> classifyWith(DnsLookup lookup, QString email)
{
    if (const std::optional<MailProvider> provider = guessMailProvider(email)) {
        switch (*provider) {
        case MailProvider::gmail: co_return DiscoveryResult{HostKind::gmail};
        case MailProvider::outlook: co_return DiscoveryResult{HostKind::microsoft};
        case MailProvider::yandex: co_return DiscoveryResult{HostKind::yandex};
        case MailProvider::tolvi:
        case MailProvider::imap: break;
        }
    }
    const QString domain = emailDomain(email);
    if (domain.isEmpty())
        co_return DiscoveryResult{HostKind::unknown};

    QStringList hosts;
    try {
        hosts = mxHosts(co_await lookup(domain, QStringLiteral("MX")));
    } catch (...) {
        co_return DiscoveryResult{HostKind::unknown};
    }
    if (hosts.isEmpty())
        co_return DiscoveryResult{HostKind::unknown};

    if (hosts.contains(QString(discovery_config::kTolviMailHost).toLower()))
        co_return DiscoveryResult{HostKind::tolvi};
    if (endsWithAny(hosts, discovery_config::kGoogleMxSuffixes))
        co_return DiscoveryResult{HostKind::gmail};
    if (endsWithAny(hosts, discovery_config::kMicrosoftMxSuffixes))
        co_return DiscoveryResult{HostKind::microsoft};
    if (endsWithAny(hosts, discovery_config::kYandexMxSuffixes))
        co_return DiscoveryResult{HostKind::yandex};

    bool reachable = false;
    for (const QString &host : hosts.mid(0, kResolvedMxHosts)) {
        QStringList addresses;
        try {
            addresses = co_await lookup(host, QStringLiteral("A"));
        } catch (...) {
            continue;
        }
        if (!addresses.isEmpty())
            reachable = true;
        if (std::any_of(addresses.begin(), addresses.end(), isServiceAddress))
            co_return DiscoveryResult{HostKind::tolvi};
    }
    co_return DiscoveryResult{reachable ? HostKind::other : HostKind::unknown};
}

} // namespace

QString enumName(HostKind value)
{
    switch (value) {
    case HostKind::tolvi: return QStringLiteral("tolvi");
    case HostKind::gmail: return QStringLiteral("gmail");
    case HostKind::microsoft: return QStringLiteral("microsoft");
    case HostKind::yandex: return QStringLiteral("yandex");
    case HostKind::other: return QStringLiteral("other");
    case HostKind::unknown: return QStringLiteral("unknown");
    }
    return QStringLiteral("unknown");
}

QString emailDomain(const QString &email)
{
    return email.mid(email.lastIndexOf(QLatin1Char('@')) + 1).trimmed().toLower();
}

QStringList mxHosts(const QStringList &records)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    QStringList hosts;
    for (const QString &record : records) {
        QString host = record.trimmed().split(space).constLast().toLower();
        if (host.endsWith(QLatin1Char('.')))
            host.chop(1);
        if (!host.isEmpty())
            hosts << host;
    }
    return hosts;
}

AccountDiscovery::AccountDiscovery(DnsLookup lookup) : lookup_(std::move(lookup)) {}

QCoro::Task<DiscoveryResult> AccountDiscovery::classify(QString email) const
{
    return classifyWith(lookup_, std::move(email));
}

QCoro::Task<QStringList> AccountDiscovery::dohLookup(QString name, QString type)
{
    return ::dohLookup(std::move(name), std::move(type));
}
