/*
 * Builds an error with a UTF-8 copy of its text, which what() points into.
 */
#include "net/net_error.h"

namespace net {

Error::Error(ErrorKind kind, QString message, bool certificate)
    : kind_(kind), message_(std::move(message)), certificate_(certificate), utf8_(message_.toUtf8())
{
}

} // namespace net
