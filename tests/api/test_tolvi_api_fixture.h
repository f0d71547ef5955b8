#pragma once
// Shared pieces of the service client's tests: a client aimed at a fake server with short
// limits, and failure capture.
#include "api/tolvi_api.h"
#include "support/fake_http_server.h"
#include "support/wait.h"

#include <QTest>
#include <optional>

namespace apitest {

// Limits short enough for tests, long enough for a loaded machine.
inline TolviApiOptions optionsFor(const QUrl &origin)
{
    TolviApiOptions o;
    o.baseUrl = QUrl(origin.toString() + QStringLiteral("/api/v1"));
    o.total = std::chrono::milliseconds(5'000);
    o.connect = std::chrono::milliseconds(3'000);
    o.idle = std::chrono::milliseconds(10'000);
    o.retryDelay = std::chrono::milliseconds(100);
    o.deviceName = QStringLiteral("test-pc");
    return o;
}

inline TolviApiOptions optionsFor(const FakeHttpServer &server) { return optionsFor(server.baseUrl()); }

// The ApiException the task ends with; nothing when it succeeded or failed otherwise.
template <typename T> std::optional<ApiException> apiFailure(QCoro::Task<T> task)
{
    try {
        wait(std::move(task));
    } catch (const ApiException &e) {
        return e;
    } catch (...) {
    }
    return std::nullopt;
}

// The text of the ApiFormatException the task ends with; nothing otherwise.
template <typename T> std::optional<QString> formatFailure(QCoro::Task<T> task)
{
    try {
        wait(std::move(task));
    } catch (const ApiFormatException &e) {
        return e.message();
    } catch (...) {
    }
    return std::nullopt;
}

inline const QString socketPrefix = QStringLiteral("Mail sunucusuna ulaşılamadı (");
inline const QString socketSuffix = QStringLiteral("). İnternet bağlantınızı kontrol edin.");

} // namespace apitest
