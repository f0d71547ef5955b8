/*
 * Lends worker processes to callers, one request at a time for each slot. run() takes a slot under
 * the mutex but starts the process and exchanges the frame without holding it, so requests in
 * different slots overlap. The busy flag is what keeps a second caller off a process. Once
 * unavailable_ is set it stays set, and later calls return Unavailable without taking a slot.
 */
#include "html/worker_pool.h"

#include <QDebug>

namespace html::detail {

WorkerPool::WorkerPool(QString program, QStringList arguments, int processes)
    : program_(std::move(program)), arguments_(std::move(arguments))
{
    unavailable_ = program_.isEmpty();
    if (unavailable_)
        qDebug() << "html: no HTML worker program found; HTML is read as plain text";
    // At least one slot, because acquire() would wait forever without any.
    for (int i = 0; i < std::max(1, processes); ++i)
        slots_.push_back(std::make_unique<Slot>());
}

WorkerPool::~WorkerPool() = default;

// A free slot whose worker was started before is taken first, so a caller at a time keeps one
// worker busy and the others are started only when parses overlap.
WorkerPool::Slot *WorkerPool::acquire()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        Slot *fresh = nullptr;
        for (const auto &slot : slots_) {
            if (slot->busy)
                continue;
            if (slot->started) {
                slot->busy = true;
                return slot.get();
            }
            if (!fresh)
                fresh = slot.get();
        }
        if (fresh) {
            fresh->busy = true;
            // Never reset: it tells that the slot was handed out before, not that its worker is
            // still alive. run() checks that itself.
            fresh->started = true;
            return fresh;
        }
        // After waking, the slots are scanned again, since another caller may have taken the freed
        // one.
        freed_.wait(lock);
    }
}

void WorkerPool::release(Slot *slot)
{
    {
        const std::lock_guard lock(mutex_);
        slot->busy = false;
    }
    freed_.notify_one();
}

WorkerPool::Result WorkerPool::run(const QByteArray &frame, int deadlineMs)
{
    {
        const std::lock_guard lock(mutex_);
        if (unavailable_)
            return {};
    }
    Slot *slot = acquire();
    Result result;
    // After a death exchange() leaves no child, so the second round starts a new one. A timeout
    // ends the loop at once, as a second try could cost another full deadline.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!slot->process.running()) {
            if (!slot->process.start(program_, arguments_)) {
                qDebug() << "html: the HTML worker cannot be started; HTML is read as plain text:" << program_;
                const std::lock_guard lock(mutex_);
                unavailable_ = true;
                break;
            }
            ++starts_;
        }
        ++requests_;
        WorkerProcess::Answer answer = slot->process.exchange(frame, deadlineMs);
        if (answer.outcome == WorkerProcess::Outcome::Answered) {
            result = {Status::Answered, std::move(answer.payload)};
            break;
        }
        result.status = Status::Failed;
        if (answer.outcome == WorkerProcess::Outcome::TimedOut)
            break;
    }
    release(slot);
    return result;
}

std::vector<long long> WorkerPool::pids()
{
    const std::lock_guard lock(mutex_);
    std::vector<long long> out;
    for (const auto &slot : slots_) {
        if (slot->process.pid() > 0)
            out.push_back(slot->process.pid());
    }
    return out;
}

} // namespace html::detail
