#pragma once

#include "html/worker_process.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

// Internal to the HTML layer: a fixed number of HTML worker processes, each with one caller at
// a time, started lazily and again after they end. Thread-safe.
namespace html::detail {

class WorkerPool {
public:
    WorkerPool(QString program, QStringList arguments, int processes);
    ~WorkerPool();

    enum class Status { Answered, Failed, Unavailable };
    struct Result {
        Status status = Status::Unavailable;
        QByteArray payload;
    };
    // Sends the frame to a free worker. A worker that dies on it is started again and sent the
    // frame once more; Failed when that one dies too, or when the deadline passed (the worker
    // is killed). Unavailable when no worker can be started.
    Result run(const QByteArray &frame, int deadlineMs);

    long long requests() const { return requests_; }
    long long starts() const { return starts_; }
    std::vector<long long> pids();

private:
    struct Slot {
        WorkerProcess process;
        bool busy = false;
        bool started = false;
    };
    Slot *acquire();
    void release(Slot *slot);

    const QString program_;
    const QStringList arguments_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<std::unique_ptr<Slot>> slots_;
    bool unavailable_ = false;
    std::atomic<long long> requests_{0};
    std::atomic<long long> starts_{0};
};

} // namespace html::detail
