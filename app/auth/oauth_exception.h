#pragma once
#include "core/export.h"
#include "core/failure.h"

// A failure of OAuth sign-in or of getting an access token. needsReconnect() marks the
// failures that no retry can mend (the provider refused the refresh token, or no tokens are
// stored): the account must be signed in again before it can sync.
class TOLVI_EXPORT OAuthException : public Failure {
public:
    explicit OAuthException(QString message, bool needsReconnect = false);
    bool needsReconnect() const noexcept { return needsReconnect_; }

private:
    bool needsReconnect_;
};
