#pragma once
#include "core/export.h"
#include "core/failure.h"

#include <QString>

// A failure of the application state itself, such as a mail whose account is no longer known.
class TOLVI_EXPORT StateException : public Failure {
public:
    using Failure::Failure;
    static inline const QString kNoAccount = QStringLiteral("Hesap bulunamadı");
};
