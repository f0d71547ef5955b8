#pragma once
#include "core/failure.h"

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

// A failure of the secure store; the message names the operation and carries the platform's text.
class SecureStoreException : public Failure {
public:
    using Failure::Failure;

    static SecureStoreException readFailed(const QString &platformText)
    {
        return SecureStoreException(QStringLiteral("Güvenli depo okunamadı: ") + platformText);
    }
    static SecureStoreException writeFailed(const QString &platformText)
    {
        return SecureStoreException(QStringLiteral("Güvenli depoya yazılamadı: ") + platformText);
    }
    static SecureStoreException removeFailed(const QString &platformText)
    {
        return SecureStoreException(QStringLiteral("Güvenli depodan silinemedi: ") + platformText);
    }
};

// Where secrets (passwords, tokens) live; never the database, settings or logs.
// A key that is not there reads as nullopt, and removing it is no error. Other failures throw
// SecureStoreException.
class SecureStore {
public:
    virtual ~SecureStore() = default;

    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
};
