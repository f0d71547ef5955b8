#pragma once
#include <QString>
#include <QUrl>
#include <chrono>

// Limits and addresses of the service client; tests inject their fake's address and scale
// the time limits down.
struct TolviApiOptions {
    QUrl baseUrl;                                // "https://<host>/api/v1", no trailing slash; empty: the build's host
    std::chrono::milliseconds total{90'000};     // a whole request, body included
    std::chrono::milliseconds connect{20'000};   // opening a connection
    std::chrono::milliseconds idle{10'000};      // kept-alive connections are closed after this
    std::chrono::milliseconds retryDelay{2'000}; // before the single retry of a GET
    QString deviceName;                          // '' : the computer's host name
};
