/*
 * Finds mail settings for an address by probing first and looking up second. The conventional host
 * under the address's domain is tried over TLS, and when its IMAP port answers, the settings are
 * built from the probes alone. Otherwise an autoconfig result is converted, provided it names both
 * an IMAP and an SMTP server. The TLS check at the end turns socket signals into one awaited yes
 * or no.
 */
#include "discovery/server_discovery.h"

#include "core/timed_wait.h"
#include "discovery/account_discovery.h"
#include "discovery/autoconfig.h"

#include <QSslSocket>

namespace {

constexpr int kImapsPort = 993;
constexpr int kSmtpsPort = 465;
constexpr int kSubmissionPort = 587;

Security securityOf(SocketType type)
{
    switch (type) {
    case SocketType::ssl: return Security::ssl;
    case SocketType::starttls: return Security::starttls;
    case SocketType::plain: break;
    }
    return Security::none;
}

// Dereferences both servers unchecked, so the caller must first make sure that imap and smtp are
// set.
ServerSettings settingsFrom(const AutoconfigConfig &config, const QString &email)
{
    const AutoconfigServer &imap = *config.imap;
    const AutoconfigServer &smtp = *config.smtp;
    ServerSettings settings;
    settings.imapHost = imap.host;
    settings.imapPort = imap.port;
    settings.imapSecurity = securityOf(imap.socketType);
    settings.smtpHost = smtp.host;
    settings.smtpPort = smtp.port;
    settings.smtpSecurity = securityOf(smtp.socketType);
    settings.username = imap.localPartUser ? email.section(QLatin1Char('@'), 0, 0) : email;
    settings.label = config.displayName.isEmpty() ? QStringLiteral("otomatik yapılandırma") : config.displayName;
    // One unencrypted side is enough: IMAP over ssl with plain SMTP still sets the flag.
    settings.insecure = settings.imapSecurity == Security::none || settings.smtpSecurity == Security::none;
    if (settings.insecure)
        settings.label += QStringLiteral(" (şifrelenmemiş bağlantı)");
    return settings;
}

} // namespace

// Parameters are taken by value because the coroutine still reads them after it has been
// suspended.
QCoro::Task<std::optional<ServerSettings>> discoverServerSettings(QString email, DiscoveryEndpoints endpoints)
{
    try {
        const QString domain = emailDomain(email);
        if (!isPlausibleHostName(domain))
            co_return std::nullopt;

        const TlsProbe probe = endpoints.probeOrDefault();
        const QString candidate = QStringLiteral("mail.") + domain;
        const bool imapAnswers = co_await probe(candidate, kImapsPort);
        if (imapAnswers) {
            const bool smtpsAnswers = co_await probe(candidate, kSmtpsPort);
            ServerSettings settings;
            settings.imapHost = candidate;
            settings.imapPort = kImapsPort;
            settings.imapSecurity = Security::ssl;
            settings.smtpHost = candidate;
            // Without an answer on 465, port 587 with STARTTLS is assumed and not probed.
            settings.smtpPort = smtpsAnswers ? kSmtpsPort : kSubmissionPort;
            settings.smtpSecurity = smtpsAnswers ? Security::ssl : Security::starttls;
            settings.username = email;
            settings.label = candidate + QStringLiteral(" üzerinde doğrudan bulundu");
            co_return settings;
        }

        const std::optional<AutoconfigConfig> config = co_await lookupAutoconfig(email, std::move(endpoints));
        if (!config || !config->imap || !config->smtp)
            co_return std::nullopt;
        co_return settingsFrom(*config, email);
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<bool> tlsReachable(QString host, int port, std::chrono::milliseconds timeout)
{
    // The range check must precede the quint16 cast below, which would turn 65537 into port 1.
    if (host.isEmpty() || port < 1 || port > 65535)
        co_return false;
    QSslSocket socket; // the default configuration: certificates and host name verified
    // Declared after the socket, so it is destroyed first and its connections end before the
    // socket goes.
    OneShot outcome;
    QObject::connect(&socket, &QSslSocket::encrypted, &outcome, [&outcome] { outcome.fire(true); });
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, &outcome, [&outcome] { outcome.fire(false); });
    QObject::connect(&socket, &QAbstractSocket::disconnected, &outcome, [&outcome] { outcome.fire(false); });
    socket.connectToHostEncrypted(host, quint16(port));
    const bool reachable = co_await waitForShot(&outcome, timeout);
    socket.abort();
    co_return reachable;
}
