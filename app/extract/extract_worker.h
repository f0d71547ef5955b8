#pragma once
#include "core/export.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

class QThreadPool;

// Runs attachment text extraction off the event loop, on a thread pool of its own: the name,
// type and bytes are copied in, the text copied back. A job that runs past the time limit
// gives '' to its caller; it finishes on its thread (the readers are bounded) and its result is
// dropped. A job whose caller gave up before it started does no work.
class TOLVI_EXPORT ExtractWorker {
public:
    using Extractor = std::function<QString(const QString &filename, const QString &mime, const QByteArray &bytes)>;

    struct Options {
        std::chrono::milliseconds timeLimit{30'000};
        // Two threads, so that one job that runs long does not hold up the next.
        int threads = 2;
        Extractor extractor; // empty: AttachmentText::extract
    };

    ExtractWorker();
    explicit ExtractWorker(Options options);
    // Waits for the jobs still running.
    ~ExtractWorker();
    ExtractWorker(const ExtractWorker &) = delete;
    ExtractWorker &operator=(const ExtractWorker &) = delete;

    // The attachment's text; '' when extraction fails or runs past the time limit.
    QCoro::Task<QString> extract(QString filename, QString mime, QByteArray bytes);

private:
    Options options_;
    std::unique_ptr<QThreadPool> pool_;
};

// extract on one worker shared by the whole process, with the default options.
TOLVI_EXPORT QCoro::Task<QString> extractInWorker(QString filename, QString mime, QByteArray bytes);
