#pragma once
#include "core/export.h"
#include "platform/secure_store.h"

#include <QHash>

// A secure store in memory for unit tests. failNextCall makes the next read, write or remove throw
// the SecureStoreException the keychain would, so error paths can be tested.
class TOLVI_EXPORT MemorySecureStore : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    void failNextCall(QString platformText = QStringLiteral("deneme hatası"));

    // What the store holds now, for assertions.
    const QHash<QString, QString> &entries() const { return entries_; }

private:
    std::optional<QString> takeFailure();

    QHash<QString, QString> entries_;
    std::optional<QString> failNext_;
};
