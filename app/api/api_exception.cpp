/*
 * Builds both API failures, handing their display text to the Failure base.
 */
#include "api/api_exception.h"

ApiException::ApiException(qint64 status, QString code, QString message)
    : Failure(std::move(message)), status_(status), code_(std::move(code))
{}

// Defined out of line, which gives the vtable one home.
ApiException::~ApiException() = default;

ApiFormatException::ApiFormatException() : Failure(QStringLiteral("Sunucudan beklenmeyen bir yanıt geldi.")) {}

ApiFormatException::~ApiFormatException() = default;
