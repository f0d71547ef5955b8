#pragma once
#include "ai/ai_config.h"
#include "ai/chat_message.h"
#include "core/async.h"
#include "core/export.h"
#include "core/json_fwd.h"
#include "model/account.h"

#include <QList>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class ApiBackend;
class DirectEndpoint;
class AppDb;
class SecureStore;

struct AgentClientOptions {
    std::chrono::milliseconds directTimeout{120'000}; // one request to the direct endpoint
    std::chrono::milliseconds statusInterval{600'000}; // refreshStatus asks at most this often
};

// The one way to the AI for every feature. Which backend answers is read from the settings on
// every call (AiConfig), so a change made in another window counts at once. It also keeps what
// our AI service last said about itself: available or not, and the day's usage.
//
// Times come from the store's clock (AppDb::now).
class TOLVI_EXPORT AgentClient {
public:
    AgentClient(AppDb &db, ApiBackend &apiBackend, SecureStore &store, AgentClientOptions options = {});
    ~AgentClient();
    AgentClient(const AgentClient &) = delete;
    AgentClient &operator=(const AgentClient &) = delete;

    AiConfig config() const;

    // One chat completion, the answer trimmed; AgentException on failure.
    QCoro::Task<QString> complete(ChatMessages messages, CompleteOptions options = {});
    // complete bound to this client; after the client is gone it fails with AgentException.
    CompleteFn completeFunction();

    // False when AI is off, or in mode tolvi when the service said it is not available;
    // true otherwise, also while nothing is known.
    bool enabled() const;
    bool serverUnavailable() const;
    // "Bugün <used> / <limit> istek" once both numbers are known.
    std::optional<QString> usageLabel() const;

    // Mode tolvi only: asks "/ai/status" (at most once per statusInterval unless forced) and
    // returns the service's answer; none when it did not ask or the call failed. Never fails.
    QCoro::Task<std::optional<Json>> refreshStatus(bool force = false);
    // Forgets the status (unknown, last check at the epoch); the usage numbers stay.
    void resetSession();

    std::optional<bool> available() const { return available_; }
    std::optional<qint64> usedToday() const { return usedToday_; }
    std::optional<qint64> perDay() const { return perDay_; }
    qint64 lastStatusCheck() const { return lastStatusCheck_; }

    // The account of our service that completions use: the enabled api accounts in id order,
    // the configured one when it is among them, else the first.
    std::optional<Account> serviceAccount(const AiConfig &config) const;
    // The same choice among accounts (as the store lists them, in id order).
    static std::optional<Account> serviceAccountAmong(const QList<Account> &accounts, const AiConfig &config);

private:
    QCoro::Task<QString> completeByService(ChatMessages messages, CompleteOptions options, AiConfig config);
    QCoro::Task<QString> completeDirect(ChatMessages messages, CompleteOptions options, AiConfig config);
    void readUsage(const Json &used, const Json &limits);
    static QCoro::Task<QString> completeIfAlive(AgentClient *client, AliveToken::Guard guard, ChatMessages messages,
                                                CompleteOptions options);

    AppDb &db_;
    ApiBackend &apiBackend_;
    SecureStore &store_;
    AgentClientOptions options_;
    std::shared_ptr<DirectEndpoint> direct_;
    std::optional<bool> available_;
    std::optional<qint64> usedToday_;
    std::optional<qint64> perDay_;
    qint64 lastStatusCheck_ = 0;
    AliveToken alive_;
};
