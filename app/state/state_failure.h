#pragma once
#include "core/export.h"

#include <QString>
#include <exception>

// What the application state needs to know of a caught failure.
namespace state_failure {

// The failure's own text (our Turkish message, else the platform's), not yet redacted.
TOLVI_EXPORT QString textOf(const std::exception_ptr &failure);
// textOf for a failure that is tried again by itself: a lock's text says so (lockRetriedText).
TOLVI_EXPORT QString retriedTextOf(const std::exception_ptr &failure);
// A lock's text where the state does try again until the lock ends (the settings, the sync);
// SqliteError's own text promises nothing.
TOLVI_EXPORT QString lockRetriedText();
// Our service refused the session (HTTP 401): the account must sign in again.
TOLVI_EXPORT bool sessionExpired(const std::exception_ptr &failure);
// Worth an automatic retry: no answer, 429 or 5xx from our service, a database lock held past
// the busy time-out, or a network text.
TOLVI_EXPORT bool isTransient(const std::exception &error);
// isTransient for any failure; false for one that is not a std::exception.
TOLVI_EXPORT bool transient(const std::exception_ptr &failure);
// Signing in failed or no credential could be had (wrong or missing password, an OAuth token
// that cannot be refreshed, a locked secure store, a refused session): nothing about the mail.
TOLVI_EXPORT bool signInFailure(const std::exception_ptr &failure);

} // namespace state_failure
