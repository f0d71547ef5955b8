/*
 * Chooses a Turkish phrase for a network failure from its error code. Socket and certificate
 * errors each have a switch of their own; an HTTP transport error is first mapped to the matching
 * socket error, so both give the same wording. Codes without a phrase return the caller's platform
 * text unchanged, which may be empty.
 */
#include "net/net_failure_text.h"

#include <utility>

namespace net {

QString socketFailureText(QAbstractSocket::SocketError error, const QString &platformText)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("bağlantı reddedildi");
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("sunucu bağlantıyı kapattı");
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("sunucu adı bulunamadı");
    case QAbstractSocket::SocketTimeoutError:
        return QStringLiteral("bağlantı zaman aşımına uğradı");
    case QAbstractSocket::NetworkError:
        return QStringLiteral("ağ bağlantısı kesildi");
    // The one phrase that carries the platform's text along; the colon is added only when there is
    // such text, so the phrase never ends in a bare ": ".
    case QAbstractSocket::SslHandshakeFailedError:
        // The TLS library's reason is the server's side of the story: kept after ours.
        return platformText.isEmpty() ? QStringLiteral("güvenli bağlantı (TLS) kurulamadı")
                                      : QStringLiteral("güvenli bağlantı (TLS) kurulamadı: ") + platformText;
    default:
        return platformText;
    }
}

QString certificateFailureText(QSslError::SslError error, const QString &platformText)
{
    switch (error) {
    case QSslError::HostNameMismatch:
        return QStringLiteral("sertifika bu sunucu adına verilmemiş");
    case QSslError::SelfSignedCertificate:
    // Self-signed certificates, alone or within the chain, share a phrase and stay apart from the
    // group below, where the issuer is missing or not trusted.
    case QSslError::SelfSignedCertificateInChain:
        return QStringLiteral("sertifikayı sunucu kendisi imzalamış");
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::CertificateUntrusted:
        return QStringLiteral("sertifikayı güvenilen bir makam imzalamamış");
    case QSslError::CertificateExpired:
        return QStringLiteral("sertifikanın süresi dolmuş");
    case QSslError::CertificateNotYetValid:
        return QStringLiteral("sertifika henüz geçerli değil");
    case QSslError::CertificateRevoked:
        return QStringLiteral("sertifika iptal edilmiş");
    default:
        return platformText;
    }
}

// Looks the code up in a small table and passes the match on to socketFailureText. TimeoutError,
// for example, becomes SocketTimeoutError and reads "bağlantı zaman aşımına uğradı". A new row
// gets a Turkish phrase only if its socket error has a case there.
QString transportFailureText(QNetworkReply::NetworkError error, const QString &platformText)
{
    // The reply's failures of the connection are its socket's.
    static constexpr std::pair<QNetworkReply::NetworkError, QAbstractSocket::SocketError> kSocketErrors[] = {
        {QNetworkReply::ConnectionRefusedError, QAbstractSocket::ConnectionRefusedError},
        {QNetworkReply::RemoteHostClosedError, QAbstractSocket::RemoteHostClosedError},
        {QNetworkReply::HostNotFoundError, QAbstractSocket::HostNotFoundError},
        {QNetworkReply::TimeoutError, QAbstractSocket::SocketTimeoutError},
        {QNetworkReply::TemporaryNetworkFailureError, QAbstractSocket::NetworkError},
        {QNetworkReply::NetworkSessionFailedError, QAbstractSocket::NetworkError},
        {QNetworkReply::SslHandshakeFailedError, QAbstractSocket::SslHandshakeFailedError},
    };
    for (const auto &[reply, socket] : kSocketErrors) {
        if (reply == error)
            return socketFailureText(socket, platformText);
    }
    // Reached for failures that are not listed above as the connection's own, which keep the
    // platform's text.
    return platformText;
}

} // namespace net
