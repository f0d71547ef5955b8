#pragma once
#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>

class QThread;
struct sqlite3;

// Copies the write-ahead log back into the database file (a PASSIVE checkpoint) on a thread and
// a connection of its own, so the writer that asked goes on with its next job while the copy
// and its syncs wait for the disk. A passive checkpoint takes no write lock: writes and reads of
// every connection go on meanwhile, and what they add to the log is left for the next one.
class WalCheckpointer {
public:
    // The connection opens with the first checkpoint, when the file is there in WAL mode.
    explicit WalCheckpointer(QString path);
    // close().
    ~WalCheckpointer();
    WalCheckpointer(const WalCheckpointer &) = delete;
    WalCheckpointer &operator=(const WalCheckpointer &) = delete;

    // One checkpoint soon. Asked again while one runs, one more follows it; asked while one
    // waits to start, it is the same one.
    void request();
    // Whether a checkpoint waits to start or runs now.
    bool busy() const;
    // Waits until no checkpoint waits or runs (the writer's settleCheckpoints()), or until close().
    void settle();
    // Waits for a checkpoint running now, drops one only asked for and closes the connection
    // (the last one to the file copies back what is left). Idempotent.
    void close();

private:
    void loop();

    QString path_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    bool wanted_ = false;
    bool running_ = false;
    bool closing_ = false;
    std::unique_ptr<QThread> thread_;
};
