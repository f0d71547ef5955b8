#include "mail/mail_service_exception.h"

MailServiceException::MailServiceException(QString message) : Failure(std::move(message)) {}

// Out of line so the type's identity lives in the library, and a catch in another module matches.
MailServiceException::~MailServiceException() = default;

MailServiceException MailServiceException::otherAccountsFolder()
{
    return MailServiceException(QStringLiteral("İleti yalnız aynı hesabın klasörlerine taşınabilir."));
}

MailServiceException MailServiceException::accountNotStored()
{
    return MailServiceException(QStringLiteral("Hesap henüz kaydedilmemiş."));
}

SentButNotMarkedException::SentButNotMarkedException(QString message) : MailServiceException(std::move(message)) {}

// Out of line: one home for the vtable.
SentButNotMarkedException::~SentButNotMarkedException() = default;

SentCopyFailedException::SentCopyFailedException(const QString &reason)
    : MailServiceException(QStringLiteral("Mail gönderildi, ancak Gönderilmiş klasörüne kopyası kaydedilemedi: ") + reason)
{
}

SentCopyFailedException::~SentCopyFailedException() = default;
