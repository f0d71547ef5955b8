#pragma once
#include "core/export.h"

#include <QAbstractSocket>
#include <QNetworkReply>
#include <QSslError>
#include <QString>

// The platform's frequent network failures in Turkish, as lower-case phrases that follow a
// prefix of the caller's ("IMAP sunucusuna ulaşılamadı (…): bağlantı reddedildi"). A failure
// without a text of its own here keeps the platform's text.
namespace net {

// A socket's failure (connecting, reading, the TLS handshake).
TOLVI_EXPORT QString socketFailureText(QAbstractSocket::SocketError error, const QString &platformText);
// Why the peer's certificate was not accepted.
TOLVI_EXPORT QString certificateFailureText(QSslError::SslError error, const QString &platformText);
// An HTTP request that got no answer (the transport failed before any status came).
TOLVI_EXPORT QString transportFailureText(QNetworkReply::NetworkError error, const QString &platformText);

} // namespace net
