/*
 * Supplies the default DNS lookup and TLS probe where the struct holds none.
 */
#include "discovery/discovery_endpoints.h"

#include "discovery/server_discovery.h"

DnsLookup DiscoveryEndpoints::lookupOrDefault() const
{
    if (lookup)
        return lookup;
    return [](QString name, QString type) { return dohLookup(std::move(name), std::move(type)); };
}

TlsProbe DiscoveryEndpoints::probeOrDefault() const
{
    if (probe)
        return probe;
    // Copies the time-out, so the probe can outlive this object.
    return [timeout = probeTimeout](QString host, int port) {
        return tlsReachable(std::move(host), port, timeout);
    };
}
