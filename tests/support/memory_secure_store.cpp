/*
 * Keeps the secrets in a hash and turns a scripted failure into the exception that fits whichever
 * call comes next. Each operation takes the failure before it touches the entries, so a failed
 * write or remove leaves them as they were.
 */
#include "memory_secure_store.h"

#include <utility>

void MemorySecureStore::failNextCall(QString platformText)
{
    failNext_ = std::move(platformText);
}

std::optional<QString> MemorySecureStore::takeFailure()
{
    // Taking the text also clears it: one failNextCall() fails one call, and the call after that
    // works again.
    return std::exchange(failNext_, std::nullopt);
}

QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString key)
{
    if (const auto failure = takeFailure())
        throw SecureStoreException::readFailed(*failure);
    const auto it = entries_.constFind(key);
    co_return it == entries_.cend() ? std::nullopt : std::optional<QString>(*it);
}

QCoro::Task<> MemorySecureStore::write(QString key, QString value)
{
    if (const auto failure = takeFailure())
        throw SecureStoreException::writeFailed(*failure);
    entries_.insert(key, value);
    co_return;
}

QCoro::Task<> MemorySecureStore::remove(QString key)
{
    if (const auto failure = takeFailure())
        throw SecureStoreException::removeFailed(*failure);
    entries_.remove(key);
    co_return;
}
