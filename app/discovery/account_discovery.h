#pragma once
#include "core/export.h"
#include "discovery/dns_over_https.h"

#include <QString>
#include <qcoro/qcorotask.h>

// Where an address's mailbox lives.
enum class HostKind {
    tolvi,     // our own mail service
    gmail,     // Google
    microsoft, // Microsoft 365 or Microsoft's consumer mail
    yandex,
    other,   // a reachable mail host that is none of these
    unknown, // no mail host could be found
};

TOLVI_EXPORT QString enumName(HostKind value);

struct DiscoveryResult {
    HostKind kind = HostKind::unknown;
};

// Classifies an address by its domain's mail exchangers, through the lookup it is given.
class TOLVI_EXPORT AccountDiscovery {
public:
    explicit AccountDiscovery(DnsLookup lookup);

    // Never fails: a lookup that fails or finds nothing gives unknown.
    QCoro::Task<DiscoveryResult> classify(QString email) const;

    // The lookup of the product: DNS over HTTPS with the public resolvers.
    static QCoro::Task<QStringList> dohLookup(QString name, QString type);

private:
    DnsLookup lookup_;
};

// The part after the last "@", trimmed and lower-cased.
TOLVI_EXPORT QString emailDomain(const QString &email);

// The host names of MX record data texts ("10 mx.example.com."), in the answer's order,
// lower-cased, without the trailing dot; empty ones dropped.
TOLVI_EXPORT QStringList mxHosts(const QStringList &records);
