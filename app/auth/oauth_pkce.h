#pragma once
#include "core/export.h"

#include <QString>

// Proof key for code exchange (method S256) and the random texts of a sign-in.
namespace oauth {

// count bytes from the system's secure random generator, base64url without padding.
TOLVI_EXPORT QString randomUrlSafe(int count);
// The S256 challenge of a verifier: base64url of the SHA-256 of its ASCII bytes, no padding.
TOLVI_EXPORT QString codeChallenge(const QString &verifier);

} // namespace oauth
