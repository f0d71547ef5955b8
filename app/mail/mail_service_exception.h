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

// A mail that went out but whose source could not be stored as answered (the store refused the
// write): the send succeeded, so the caller must not read this as a failed send. Its message is
// the store's text.
class TOLVI_EXPORT SentButNotMarkedException : public MailServiceException {
public:
    explicit SentButNotMarkedException(QString message);
    ~SentButNotMarkedException() override;
};

// A mail that went out but whose copy the Sent folder refused: the send succeeded, so the caller
// must not read this as a failed send (nor send again). Its message is the whole text for the
// user: "Mail gönderildi, ancak Gönderilmiş klasörüne kopyası kaydedilemedi: " and the reason.
class TOLVI_EXPORT SentCopyFailedException : public MailServiceException {
public:
    explicit SentCopyFailedException(const QString &reason);
    ~SentCopyFailedException() override;
};
