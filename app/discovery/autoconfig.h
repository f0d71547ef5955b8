#pragma once
#include "core/export.h"
#include "discovery/discovery_endpoints.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

// ISP autoconfiguration: the config-v1.1 XML documents that providers publish (under
// "autoconfig." of their domain, or in the public ISP database) to describe their servers.

enum class SocketType { ssl, starttls, plain };

struct AutoconfigServer {
    QString host;
    int port = 0;
    SocketType socketType = SocketType::plain;
    bool localPartUser = false; // the user name is the address's local part, not the address
};

struct AutoconfigConfig {
    std::optional<AutoconfigServer> imap; // the preferred incoming IMAP server
    std::optional<AutoconfigServer> smtp; // the preferred outgoing SMTP server
    QString displayName;
};

// Documents above this size are not autoconfiguration documents.
inline constexpr qint64 kMaxAutoconfigBytes = 256 * 1024;

// Reads a document for an address at domain. The preferred server of each kind is the
// first encrypted one (SSL or STARTTLS), else the first one. Servers with an unusable host
// or port are skipped. Nothing for a document that is not well-formed, is too large or
// deep, has a DTD, or whose root is not clientConfig.
TOLVI_EXPORT std::optional<AutoconfigConfig> parseAutoconfig(const QByteArray &xml, const QString &domain);

// Looks the address up: the documents under "autoconfig." of its domain, then of its MX
// host's registrable domain, then the ISP database for both, then the usual host names
// ("imap.", "smtp.") by TLS probing. The first document found is the answer. Bounded by the
// endpoints' total time-out; never fails.
TOLVI_EXPORT QCoro::Task<std::optional<AutoconfigConfig>> lookupAutoconfig(QString email,
                                                                          DiscoveryEndpoints endpoints);

// A host name that is safe to put into a URL or connect to: letters, digits, "-" and ".",
// after conversion of an international name to its ASCII form.
TOLVI_EXPORT bool isPlausibleHostName(const QString &host);
