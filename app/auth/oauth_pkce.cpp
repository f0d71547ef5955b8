/*
 * Makes a sign-in's random texts and PKCE challenges, both in an alphabet that needs no escaping
 * in a URL.
 */
#include "auth/oauth_pkce.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>

namespace oauth {

namespace {
constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
}

// The text is longer than count: 32 bytes give 43 characters.
QString randomUrlSafe(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator *random = QRandomGenerator::system();
    // bounded(256) yields 0 to 255, so every byte value can occur.
    for (char &b : bytes)
        b = char(random->bounded(256));
    return QString::fromLatin1(bytes.toBase64(kBase64Url));
}

QString codeChallenge(const QString &verifier)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256).toBase64(kBase64Url));
}

} // namespace oauth
