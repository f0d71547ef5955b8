/*
 * Turns an attachment into text on a thread pool and hands the text back to a waiting coroutine.
 * Each call of extract copies its inputs, queues one job and waits on that job's future for at
 * most the time limit. Job and waiter share ownership of the promise and of an atomic flag, so
 * either side can finish first. An exception in the extractor and a timeout both reach the caller
 * as an empty string.
 */
#include "extract/extract_worker.h"

#include "core/timed_wait.h"
#include "extract/attachment_text.h"

#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <atomic>
#include <qcoro/qcorofuture.h>

namespace {

QCoro::Task<QString> awaitText(QFuture<QString> future)
{
    const QString text = co_await future;
    co_return text;
}

} // namespace

ExtractWorker::ExtractWorker() : ExtractWorker(Options{}) {}

ExtractWorker::ExtractWorker(Options options) : options_(std::move(options)), pool_(std::make_unique<QThreadPool>())
{
    pool_->setMaxThreadCount(std::max(1, options_.threads));
    pool_->setObjectName(QStringLiteral("attachment-text"));
    if (!options_.extractor)
        options_.extractor = [](const QString &f, const QString &m, const QByteArray &b) { return AttachmentText::extract(f, m, b); };
}

ExtractWorker::~ExtractWorker()
{
    pool_->waitForDone();
}

QCoro::Task<QString> ExtractWorker::extract(QString filename, QString mime, QByteArray bytes)
{
    auto promise = std::make_shared<QPromise<QString>>();
    auto abandoned = std::make_shared<std::atomic<bool>>(false);
    QFuture<QString> future = promise->future();
    promise->start();
    // Deep copies: the job shares nothing with the caller's buffers.
    const QString name(filename.constData(), filename.size());
    const QString type(mime.constData(), mime.size());
    const QByteArray data(bytes.constData(), bytes.size());
    // The job takes its own copy of the extractor, so it never reaches back into options_.
    Extractor run = options_.extractor;
    pool_->start([promise, abandoned, name, type, data, run]() {
        QString text;
        // Read once, before the work begins: a timeout that comes later does not interrupt the
        // extractor.
        if (!abandoned->load()) {
            try {
                text = run(name, type, data);
            } catch (...) {
                // The exception ends here, because the waiter's future still needs its result and
                // the finish below.
                text.clear();
            }
        }
        promise->addResult(QString(text.constData(), text.size()));
        promise->finish();
    });
    std::optional<QString> text = co_await withTimeout(awaitText(future), options_.timeLimit);
    if (!text) {
        abandoned->store(true);
        co_return QString();
    }
    const QString result = *text;
    co_return result;
}

QCoro::Task<QString> extractInWorker(QString filename, QString mime, QByteArray bytes)
{
    // Built on the first call and kept until the process exits, when its destructor waits for the
    // pool.
    static ExtractWorker worker;
    const QString text = co_await worker.extract(std::move(filename), std::move(mime), std::move(bytes));
    co_return text;
}
