#pragma once
#include "core/export.h"
#include "discovery/discovery_config.h"
#include "discovery/dns_over_https.h"

#include <QString>
#include <chrono>
#include <functional>
#include <qcoro/qcorotask.h>

// Answers whether a TLS connection to host and port opens.
using TlsProbe = std::function<QCoro::Task<bool>(QString host, int port)>;

// What finding server settings reaches out to, with the product's defaults. Tests point
// these at local peers; nothing else changes them.
struct TOLVI_EXPORT DiscoveryEndpoints {
    DnsLookup lookup; // empty: DNS over HTTPS with the public resolvers
    TlsProbe probe;   // empty: tlsReachable within probeTimeout
    // "%1" stands for a domain.
    QString autoconfigUrl = discovery_config::kAutoconfigUrl;
    // Base address: documents under <base>/v1.1/<domain>; a value with "%1" is a whole pattern.
    QString ispDatabaseUrl = discovery_config::kIspDatabaseUrl; // empty: not consulted
    std::chrono::milliseconds probeTimeout = discovery_config::kTlsProbeTimeout;
    std::chrono::milliseconds fetchTimeout = discovery_config::kAutoconfigFetchTimeout;
    std::chrono::milliseconds totalTimeout = discovery_config::kAutoconfigTotalTimeout;

    // The lookup and the probe, with the defaults in place of empty ones.
    DnsLookup lookupOrDefault() const;
    TlsProbe probeOrDefault() const;
};
