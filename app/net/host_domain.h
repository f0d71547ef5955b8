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

// The host as a link's hover and questions show it: an international name decoded, as browsers
// show it, only where every label keeps to one script (Latin may join Chinese, Japanese or
// Korean letters) and no label is written wholly in Cyrillic or Greek letters that look like
// Latin ones (unless the top-level label is of that script); any other international name in its
// xn-- form, so "xn--80ak6aa92e.com" never shows as a look-alike of a Latin name. Takes the
// host in either form; an IP address or an ASCII name as it is, in lower case.
TOLVI_EXPORT QString shownHostName(const QString &host);
