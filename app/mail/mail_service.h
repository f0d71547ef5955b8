#pragma once
#include "auth/discovery_config.h"
#include "core/export.h"
#include "mail/discovery_endpoints.h"
#include "mail/server_settings.h"

#include <QString>
#include <chrono>
#include <optional>
#include <qcoro/qcorotask.h>

class TOLVI_EXPORT MailService {
public:
    // Settings for an address: the domain's conventional mail host when it answers TLS,
    // else ISP autoconfiguration. Never fails; nothing when nothing was found.
    static QCoro::Task<std::optional<ServerSettings>> discover(QString email, DiscoveryEndpoints endpoints = {});

    // True when a TLS connection with the normal certificate checks opens in time; it is
    // closed at once.
    static QCoro::Task<bool> tlsReachable(QString host, int port,
                                          std::chrono::milliseconds timeout = discovery_config::kTlsProbeTimeout);
};
