#pragma once
#include "core/export.h"
#include "platform/secure_store.h"

// The platform's keychain (Secret Service or KWallet on Linux, Credential Manager on Windows)
// through QtKeychain. Secrets never fall back to a plain file.
class TOLVI_EXPORT KeychainStore : public SecureStore {
public:
    // service: the name the entries are kept under; the build's keychain service by default.
    explicit KeychainStore(QString service = QString());

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString service_;
};
