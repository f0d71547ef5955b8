#pragma once
#include "core/export.h"
#include "discovery/discovery_config.h"
#include "discovery/discovery_endpoints.h"
#include "discovery/server_settings.h"

#include <QString>
#include <chrono>
#include <optional>
#include <qcoro/qcorotask.h>

// Settings for an address: the domain's conventional mail host when it answers TLS,
// else ISP autoconfiguration. Never fails; nothing when nothing was found.
TOLVI_EXPORT QCoro::Task<std::optional<ServerSettings>> discoverServerSettings(QString email,
                                                                                DiscoveryEndpoints endpoints = {});

// True when a TLS connection with the normal certificate checks opens in time; it is
// closed at once.
TOLVI_EXPORT QCoro::Task<bool> tlsReachable(QString host, int port,
                                            std::chrono::milliseconds timeout = discovery_config::kTlsProbeTimeout);
