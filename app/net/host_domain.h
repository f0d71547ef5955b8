#pragma once
#include "core/export.h"

#include <QString>

// The registrable domain of a host by the public suffix list ("posta.banka.com.tr" gives
// "banka.com.tr"), in lower-case ASCII (an international name in its xn-- form); empty when the
// host is empty, an IP address or itself a public suffix.
TOLVI_EXPORT QString registrableDomain(const QString &host);

// Whether the host ends in a suffix the list names outright ("com.tr", "de"; not merely any last
// label): text such as "rapor.pdf" is no host.
TOLVI_EXPORT bool hasListedSuffix(const QString &host);
