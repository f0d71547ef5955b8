/*
 * Hands the message to Failure and stores the reconnect flag unchanged.
 */
#include "auth/oauth_exception.h"

OAuthException::OAuthException(QString message, bool needsReconnect)
    : Failure(std::move(message)), needsReconnect_(needsReconnect)
{
}
