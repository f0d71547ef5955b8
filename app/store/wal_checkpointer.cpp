/*
 * Runs checkpoints on one thread that loops for the object's whole life. request() and close() set
 * flags under the mutex and signal wake_; the loop takes the request, marks itself running, works
 * outside the lock and then reports on idle_, where settle() waits. The SQLite handle is local to
 * the loop, so no other thread touches it.
 */
#include "store/wal_checkpointer.h"

#include <QThread>
#include <sqlite3.h>

WalCheckpointer::WalCheckpointer(QString path) : path_(std::move(path))
{
    thread_.reset(QThread::create([this] { loop(); }));
    thread_->setObjectName(QStringLiteral("store-checkpoint"));
    thread_->start();
}

WalCheckpointer::~WalCheckpointer()
{
    close();
}

void WalCheckpointer::close()
{
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    wake_.notify_all();
    thread_->wait();
}

void WalCheckpointer::request()
{
    {
        std::lock_guard lock(mutex_);
        wanted_ = true;
    }
    wake_.notify_one();
}

bool WalCheckpointer::busy() const
{
    std::lock_guard lock(mutex_);
    return wanted_ || running_;
}

void WalCheckpointer::settle()
{
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return closing_ || (!wanted_ && !running_); });
}

void WalCheckpointer::loop()
{
    sqlite3 *handle = nullptr;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // A round left by `continue` after a failed open passes here too, so settle() is woken
            // and does not wait on a stale flag.
            running_ = false;
            idle_.notify_all();
            wake_.wait(lock, [this] { return closing_ || wanted_; });
            if (closing_)
                break;
            // Cleared before the copy starts: a request made during it sets the flag again and
            // brings one more round.
            wanted_ = false;
            running_ = true;
        }
        if (!handle) {
            const QByteArray file = path_.toUtf8();
            if (sqlite3_open_v2(file.constData(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
                // SQLite can hand back a handle even when opening fails.
                sqlite3_close(handle);
                handle = nullptr;
                continue; // the writer's next request tries again
            }
            // The syncs of a checkpoint as on every connection of the store.
            sqlite3_exec(handle, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
        }
        // A failure is no failure of any commit: the next checkpoint copies what this one left.
        sqlite3_wal_checkpoint_v2(handle, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }
    {
        std::lock_guard lock(mutex_);
        running_ = false;
    }
    idle_.notify_all();
    sqlite3_close(handle);
}
