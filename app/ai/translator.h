#pragma once
#include "core/async.h"
#include "core/export.h"
#include "model/account.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class ApiBackend;
class AppDb;

struct TranslateResult {
    QStringList items; // in the order sent
    QString source = QStringLiteral("");
    QString target = QStringLiteral("");
    bool same = false;
};

// A call of the translation service: texts, target, fallback.
using TranslateFn =
    std::function<QCoro::Task<TranslateResult>(QStringList, std::optional<QString>, std::optional<QString>)>;

// The client of our translation service, reached with the session of the first enabled account
// of the service. Times come from the store's clock.
class TOLVI_EXPORT Translator {
public:
    Translator(AppDb &db, ApiBackend &apiBackend, std::chrono::milliseconds statusInterval = std::chrono::minutes(10));

    // AgentException with the service's coded texts on failure.
    QCoro::Task<TranslateResult> call(QStringList texts, std::optional<QString> target = std::nullopt,
                                      std::optional<QString> fallback = std::nullopt);
    // call bound to this translator; after it is gone it fails with AgentException.
    TranslateFn callFunction();

    bool available() const;
    std::optional<Account> account() const;
    // Updates targets at most once per interval after a success; failures are ignored.
    QCoro::Task<> refreshStatus();

    // The codes the service offers; none until known.
    const std::optional<QStringList> &targets() const { return targets_; }
    qint64 lastStatusCheck() const { return lastStatusCheck_; }

private:
    static QCoro::Task<TranslateResult> callIfAlive(Translator *translator, AliveToken::Guard guard, QStringList texts,
                                                    std::optional<QString> target, std::optional<QString> fallback);

    AppDb &db_;
    ApiBackend &apiBackend_;
    std::chrono::milliseconds statusInterval_;
    std::optional<QStringList> targets_;
    qint64 lastStatusCheck_ = 0;
    AliveToken alive_;
};
