#pragma once
#include "core/export.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <chrono>
#include <qcoro/qcorotask.h>
#include <utility>

struct TOLVI_EXPORT HttpsResponse {
    int status = 0;
    QByteArray contentType;
    QByteArray body;

    // The body decoded with the charset of the Content-Type (UTF-8 when none or unknown).
    QString text() const;
};

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

// GET over HTTPS only: another scheme fails before any request, and redirects never lead to
// plain HTTP. The limit covers the whole exchange. Any HTTP status is returned as it is;
// a transport failure, the time-out and a body above maxBytes fail with a short note.
TOLVI_EXPORT QCoro::Task<HttpsResponse> httpsGet(QUrl url, HttpHeaders headers, std::chrono::milliseconds timeout,
                                                 qint64 maxBytes);
