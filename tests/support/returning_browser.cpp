/*
 * Joins a fixed header and the claims, both in unpadded base64url, with a constant third part by
 * dots.
 */
#include "returning_browser.h"

#include "core/json.h"

#include <QByteArray>

QString unsignedIdToken(const Json &claims)
{
    constexpr auto mode = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
    return QString::fromLatin1(QByteArray("{\"alg\":\"none\"}").toBase64(mode) + '.' + json::dumpUtf8(claims).toBase64(mode) +
                               ".c2ln");
}
