#pragma once
#include "core/export.h"
#include "core/failure.h"

// A failure of a mail backend (IMAP/SMTP or the local archive). Its message is a ready Turkish
// text that screens show unchanged.
class TOLVI_EXPORT MailServiceException : public Failure {
public:
    explicit MailServiceException(QString message);
    ~MailServiceException() override;
};
