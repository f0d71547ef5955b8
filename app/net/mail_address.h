#pragma once
#include "core/export.h"

#include <QString>

namespace net {

// A plausible mail address: one "@" with text on both sides, no blank or list punctuation, and a
// dot inside the part after "@". Shared by the SMTP envelope check and the address fields.
TOLVI_EXPORT bool plausibleMailAddress(const QString &email);

} // namespace net
