#pragma once
#include "core/export.h"
#include "core/failure.h"

#include <QString>

// A failure of a call to our mail service: the HTTP status (0 when no HTTP answer came), a
// short machine code and the Turkish message that screens show.
class TOLVI_EXPORT ApiException : public Failure {
public:
    ApiException(qint64 status, QString code, QString message);
    ~ApiException() override;

    qint64 status() const noexcept { return status_; }
    const QString &code() const noexcept { return code_; }
    // The service does not host the address (the account wizard offers another kind).
    bool notHosted() const { return code_ == QLatin1String("not_hosted"); }

private:
    qint64 status_;
    QString code_;
};

// A 2xx answer whose JSON has not the shape the call reads (not an ApiException: the service
// answered, but not with what it promised).
class TOLVI_EXPORT ApiFormatException : public Failure {
public:
    ApiFormatException();
    ~ApiFormatException() override;
};
