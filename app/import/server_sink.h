#pragma once
#include "core/export.h"
#include "core/json.h"
#include "model/account.h"

#include <QList>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

class ApiBackend;

// Where an import uploads to.
class TOLVI_EXPORT ServerSink {
public:
    virtual ~ServerSink();
    // The message ids the target already holds.
    virtual QCoro::Task<QSet<QString>> existingIds() = 0;
    // Stores a batch of upload items; one result map per item, in order (the service may send fewer).
    virtual QCoro::Task<QList<Json>> push(Json items) = 0;
};

// The maker's service for one account. Failures of the service become ServerSinkException.
class TOLVI_EXPORT ApiServerSink : public ServerSink {
public:
    ApiServerSink(ApiBackend &backend, Account account);
    QCoro::Task<QSet<QString>> existingIds() override;
    QCoro::Task<QList<Json>> push(Json items) override;

private:
    ApiBackend &backend_;
    Account account_;
};
