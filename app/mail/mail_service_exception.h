#pragma once
#include "core/export.h"
#include "core/failure.h"

// A failure of a mail backend (IMAP/SMTP or the local archive). Its message is a ready Turkish
// text that screens show unchanged.
class TOLVI_EXPORT MailServiceException : public Failure {
public:
    explicit MailServiceException(QString message);
    ~MailServiceException() override;

    // Refusals that the IMAP and the service backends share, worded once.
    // A move to a folder of another account: each backend moves within one account only, and a
    // folder path of another account could name an unrelated folder there.
    static MailServiceException otherAccountsFolder();
    // An account that has no stored row (no id) yet.
    static MailServiceException accountNotStored();
};
