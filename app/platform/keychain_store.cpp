#include "platform/keychain_store.h"

#include "build_config.h"
#include "core/redact.h"

#include <memory>
#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

namespace {

// The job belongs to the coroutine, not to itself: QCoro resumes from a queued call after
// finished(), and an auto-deleting job could be gone by then. deleteLater keeps it valid for the
// rest of the emission in any case.
struct DeleteLater {
    void operator()(QKeychain::Job *job) const { job->deleteLater(); }
};
template <typename J>
using JobPtr = std::unique_ptr<J, DeleteLater>;

template <typename J>
JobPtr<J> makeJob(const QString &service, const QString &key)
{
    JobPtr<J> job(new J(service));
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// Starts the job and waits for it. start() only queues the work, so the connection that
// co_await makes is in place before finished() can be emitted.
QCoro::Task<> run(QKeychain::Job *job)
{
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
}

QString platformText(const QKeychain::Job &job)
{
    return redactSecrets(job.errorString());
}

} // namespace

KeychainStore::KeychainStore(QString service)
    : service_(service.isEmpty() ? QStringLiteral(TOLVI_KEYCHAIN_SERVICE) : std::move(service))
{
}

QCoro::Task<std::optional<QString>> KeychainStore::read(QString key)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(service_, key);
    co_await run(job.get());
    switch (job->error()) {
    case QKeychain::NoError:
        co_return job->textData();
    case QKeychain::EntryNotFound:
        co_return std::nullopt;
    default:
        throw SecureStoreException::readFailed(platformText(*job));
    }
}

QCoro::Task<> KeychainStore::write(QString key, QString value)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(service_, key);
    job->setTextData(value);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError)
        throw SecureStoreException::writeFailed(platformText(*job));
}

QCoro::Task<> KeychainStore::remove(QString key)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(service_, key);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw SecureStoreException::removeFailed(platformText(*job));
}
