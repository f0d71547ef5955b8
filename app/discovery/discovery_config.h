#pragma once
#include "build_config.h"

#include <QLatin1String>
#include <array>
#include <chrono>

// Addresses of outside parties and of our own service that account discovery and the
// provider presets rely on. Every network endpoint here is a product default that tests
// replace through parameters, never through the environment or a setting.
namespace discovery_config {

// Our service's mail host (the MX target of every hosted domain).
inline constexpr QLatin1String kTolviMailHost{TOLVI_MAIL_HOST};
// The service's server addresses; an MX host resolving to one of them is ours.
// Placeholders from the documentation ranges until the production addresses are known.
inline constexpr std::array<QLatin1String, 4> kTolviServerAddresses{
    QLatin1String("192.0.2.10"), QLatin1String("192.0.2.11"), QLatin1String("198.51.100.10"),
    QLatin1String("203.0.113.10")};

// Public DNS-over-HTTPS resolvers with a JSON interface, asked in this order.
inline constexpr std::array<QLatin1String, 2> kDohResolvers{
    QLatin1String("https://cloudflare-dns.com/dns-query"), QLatin1String("https://dns.google/resolve")};

// Mail-exchanger suffixes per provider. Each begins with "." so that a look-alike domain
// ("notgoogle.com") never matches.
inline constexpr std::array<QLatin1String, 2> kGoogleMxSuffixes{QLatin1String(".google.com"),
                                                                QLatin1String(".googlemail.com")};
inline constexpr std::array<QLatin1String, 2> kMicrosoftMxSuffixes{
    QLatin1String(".mail.protection.outlook.com"), QLatin1String(".olc.protection.outlook.com")};
inline constexpr std::array<QLatin1String, 2> kYandexMxSuffixes{QLatin1String(".yandex.net"),
                                                                QLatin1String(".yandex.ru")};

// Domains recognised by name alone.
inline constexpr std::array<QLatin1String, 2> kGoogleConsumerDomains{QLatin1String("gmail.com"),
                                                                     QLatin1String("googlemail.com")};
inline constexpr QLatin1String kYandexShortDomain{"ya.ru"};

// Servers of the provider presets.
inline constexpr QLatin1String kGoogleImapHost{"imap.gmail.com"};
inline constexpr QLatin1String kGoogleSmtpHost{"smtp.gmail.com"};
inline constexpr QLatin1String kMicrosoftImapHost{"outlook.office365.com"};
inline constexpr QLatin1String kMicrosoftSmtpHost{"smtp.office365.com"};
inline constexpr QLatin1String kYandexImapHost{"imap.yandex.com"};
inline constexpr QLatin1String kYandexSmtpHost{"smtp.yandex.com"};

// Pages where the providers' app passwords are made.
inline constexpr QLatin1String kGoogleAppPasswordPage{"https://myaccount.google.com/apppasswords"};
inline constexpr QLatin1String kYandexAppPasswordPage{"https://id.yandex.com/security/app-passwords"};

// ISP autoconfiguration documents; "%1" stands for a domain.
inline constexpr QLatin1String kAutoconfigUrl{"https://autoconfig.%1/mail/config-v1.1.xml"};
// Base address of the public ISP autoconfiguration database, the build setting
// TOLVI_ISP_DATABASE_URL: a domain's document is <base>/v1.1/<domain>. Empty: that source is
// skipped.
inline constexpr QLatin1String kIspDatabaseUrl{TOLVI_ISP_DATABASE_URL};

// Time limits: per resolver request, per TLS probe, per autoconfiguration document and for
// the whole autoconfiguration lookup.
inline constexpr std::chrono::milliseconds kDohTimeout{6000};
inline constexpr std::chrono::milliseconds kTlsProbeTimeout{6000};
inline constexpr std::chrono::milliseconds kAutoconfigFetchTimeout{6000};
inline constexpr std::chrono::milliseconds kAutoconfigTotalTimeout{25000};

} // namespace discovery_config
