#include "store/store_thread.h"

#include "core/free_heap.h"
#include "store/app_db.h"
#include "store/store_reader.h"
#include "store/store_writer.h"
#include "store/wal_checkpointer.h"
#include "store/write_turn.h"

#include <QElapsedTimer>
#include <QPromise>
#include <QThread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>
#include <sqlite3.h>

namespace {

struct Pending {
    StoreThread::Job job;
    std::shared_ptr<QPromise<void>> promise;
    bool grouped = false; // may share a transaction with the grouped jobs behind it
};

void fail(QPromise<void> &promise, std::exception_ptr failure)
{
    promise.setException(std::move(failure));
    promise.finish();
}

std::exception_ptr closedFailure()
{
    // What the window's own connection throws once it is closed.
    return std::make_exception_ptr(SqliteError(SQLITE_MISUSE, QStringLiteral("database is closed")));
}

// The writer's checkpoints, in place of SQLite's own: after a commit that leaves the log at
// kCheckpointPages or more, the checkpointer copies it back on its own thread while the writer
// goes on (WalCheckpointer). A checkpoint that readers kept from reaching the log's end is asked
// for again only once the log has grown by as much again; each try syncs the log to the disk.
constexpr int kCheckpointPages = 1000;
// The log starts again from its start only at a transaction that finds it all copied back, which
// a copy made while the writer commits never is. Once the log holds kLogPagesHeld pages the
// writer runs a checkpoint itself after its commit (the pages the checkpointer left, so a short
// one), tried again at the next commit while the checkpointer's holds the file, and paced as
// above when readers keep it from the end.
constexpr int kLogPagesHeld = 4 * kCheckpointPages;
// Words of deleted mails looked at after a job, in a transaction of their own (a few
// milliseconds), until none is left: the vocabulary follows deletions without a long write.
constexpr int kPruneWords = 200;
// Grouped jobs join the transaction that is open while it has run for less than this and holds
// fewer than kGroupJobs of them: fewer commits (each writes the hot pages of the indexes, the
// counts and the vocabulary to the log again) without a transaction long enough to hold up a
// window write, which stops the grouping as soon as it is queued.
constexpr qint64 kGroupNs = 50'000'000;
constexpr int kGroupJobs = 16;
// After this long without a job the connection gives back the page cache no statement holds
// (up to its cache size, 64 MiB, after a sync's writes or a pass's reads); the next job reads
// what it needs again.
constexpr std::chrono::milliseconds kIdleRelease{1500};
// After this long without a job the writer merges the search index's segments, once there are
// more than kSearchSegments (a first sync leaves one per statement, FTS5's own merging a dozen
// or more at 100,000 mails, and a search looks each word up in every one) and those beside the
// largest have grown to half its size (AppDb::searchMergeDue): kMergePages pages a
// step, each in a transaction of its own (a few milliseconds, up to about 50 on a loaded
// machine, as long as a group of jobs may run), stepping again only while no job waits, so a
// window write waits for one step at most. A merge a job interrupted goes on at the next idle
// moment.
constexpr std::chrono::milliseconds kMergeIdle{1000};
constexpr int kSearchSegments = 8;
constexpr int kMergePages = 64;

struct IndexMerge {
    bool due = false;     // a job ran since the segments were last counted
    bool running = false; // a merge is begun and not done
    bool stepped = false; // the last turn of the loop was a step
};

void stepIndexMerge(AppDb &db, IndexMerge &merge)
{
    try {
        const bool start = !merge.running;
        if (start && !db.searchMergeDue(kSearchSegments)) {
            merge.due = false;
            return;
        }
        merge.running = db.mergeSearchIndex(kMergePages, start);
        merge.due = merge.running;
    } catch (...) {
        // Tried again after the next job: until then a search only looks in more segments.
        merge.due = merge.running = false;
    }
    merge.stepped = merge.running;
}

struct CheckpointPace {
    int nextAt = kCheckpointPages;
    int ownAt = kLogPagesHeld;
    int lastPages = 0;
    WalCheckpointer *checkpointer = nullptr;
};

int checkpointAfterCommit(void *context, sqlite3 *handle, const char *schema, int pages)
{
    auto *pace = static_cast<CheckpointPace *>(context);
    if (pages < pace->lastPages) { // the log began again from its start
        pace->nextAt = kCheckpointPages;
        pace->ownAt = kLogPagesHeld;
    }
    pace->lastPages = pages;
    if (pages >= pace->ownAt) {
        // SQLITE_BUSY at once while the checkpointer's runs. Any other failure is no failure of
        // the commit; the next try copies what this one left.
        if (sqlite3_wal_checkpoint_v2(handle, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) != SQLITE_BUSY)
            pace->ownAt = pages + kCheckpointPages;
    } else if (pages >= pace->nextAt) {
        pace->nextAt = pages + kCheckpointPages;
        pace->checkpointer->request();
    }
    return SQLITE_OK;
}

} // namespace

// Shared by the window's side and the writer's thread, so either may outlive the other.
struct StoreThread::Queue {
    QString path;
    Mode mode = Mode::write;
    Clock clock;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Pending> jobs;
    std::deque<Pending> windowJobs; // the window's small writes, before the batches
    bool closing = false;
    std::unique_ptr<QThread> thread;
    std::atomic<qint64> longestNs{0};
    std::atomic<int> largestGroup{0};
    CheckpointPace checkpoints; // the writer's; outlives its connection
    std::unique_ptr<WalCheckpointer> checkpointer; // the writer's

    void noteDuration(const QElapsedTimer &timer, int jobs)
    {
        const qint64 ns = timer.nsecsElapsed();
        if (ns > longestNs.load())
            longestNs.store(ns);
        if (jobs > largestGroup.load())
            largestGroup.store(jobs);
    }

    // The next grouped job queued right behind, if the open transaction may take it.
    std::optional<Pending> nextOfGroup(const QElapsedTimer &timer, int taken)
    {
        if (taken >= kGroupJobs || timer.nsecsElapsed() >= kGroupNs || write_turn::someoneWaiting())
            return std::nullopt;
        std::lock_guard lock(mutex);
        if (closing || !windowJobs.empty() || jobs.empty() || !jobs.front().grouped)
            return std::nullopt;
        Pending next = std::move(jobs.front());
        jobs.pop_front();
        return next;
    }

    // first and the grouped jobs queued behind it in one transaction, each in a savepoint.
    void runGroup(AppDb &db, Pending first, const QElapsedTimer &timer)
    {
        std::vector<Pending> held; // ran, answered once the transaction commits
        int taken = 0;
        std::exception_ptr lost; // the transaction as a whole did not commit
        try {
            db.runInTransaction([&] {
                std::optional<Pending> p(std::move(first));
                while (p) {
                    ++taken;
                    if (taken > 1)
                        p->promise->start();
                    try {
                        db.runInTransaction([&] { p->job(db); });
                        held.push_back(std::move(*p));
                    } catch (...) {
                        const std::exception_ptr failure = std::current_exception();
                        fail(*p->promise, failure);
                        p->job = nullptr;
                        // A hard error may have rolled the whole transaction back: what the
                        // jobs before ran is gone with it.
                        if (!db.db().inTransaction())
                            std::rethrow_exception(failure);
                    }
                    p = nextOfGroup(timer, taken);
                }
            });
        } catch (...) {
            lost = std::current_exception();
            // A failure of BEGIN itself: the first job never ran.
            if (taken == 0)
                fail(*first.promise, lost);
        }
        noteDuration(timer, taken);
        for (Pending &h : held) {
            if (lost)
                fail(*h.promise, lost);
            else
                h.promise->finish();
            h.job = nullptr;
        }
    }

    void loop()
    {
        if (mode == Mode::write)
            write_turn::markBatchWriter();
        std::unique_ptr<AppDb> db;
        std::exception_ptr openFailure;
        try {
            db = AppDb::openAt(path, clock);
            if (mode == Mode::write) {
                checkpoints.checkpointer = checkpointer.get();
                sqlite3_wal_hook(db->db().handle(), &checkpointAfterCommit, &checkpoints);
            }
        } catch (...) {
            openFailure = std::current_exception();
        }
        bool cacheHeld = false; // a job ran since the cache was last given back
        IndexMerge merge;
        for (;;) {
            Pending next;
            bool fromWindow = false;
            {
                std::unique_lock lock(mutex);
                const auto ready = [this] { return closing || !jobs.empty() || !windowJobs.empty(); };
                while (mode == Mode::write && db && merge.due
                       && !wake.wait_for(lock, merge.stepped ? std::chrono::milliseconds(0) : kMergeIdle, ready)) {
                    lock.unlock();
                    QElapsedTimer step;
                    step.start();
                    stepIndexMerge(*db, merge);
                    noteDuration(step, 0); // a window write may wait for it as for a job
                    cacheHeld = true;
                    lock.lock();
                }
                merge.stepped = false;
                if (cacheHeld && db && !wake.wait_for(lock, kIdleRelease, ready)) {
                    lock.unlock();
                    db->db().releaseMemory();
                    // The pages SQLite let go of, and what the sync's parsing freed, back to the
                    // system (the C library keeps them otherwise).
                    free_heap::releaseUnused();
                    cacheHeld = false;
                    lock.lock();
                }
                wake.wait(lock, ready);
                // The window's writes queued before the close still run; the batches do not.
                if (closing && windowJobs.empty())
                    break;
                fromWindow = !windowJobs.empty();
                std::deque<Pending> &from = fromWindow ? windowJobs : jobs;
                next = std::move(from.front());
                from.pop_front();
            }
            next.promise->start();
            cacheHeld = true;
            merge.due = true;
            if (openFailure) {
                fail(*next.promise, openFailure);
                continue;
            }
            // A small write of another connection that waits for the lock goes first.
            if (mode == Mode::write && !fromWindow)
                write_turn::yieldToWaiting();
            QElapsedTimer timer;
            timer.start();
            if (mode == Mode::write && next.grouped) {
                runGroup(*db, std::move(next), timer);
            } else {
                try {
                    if (mode == Mode::write)
                        db->runInTransaction([&] { next.job(*db); });
                    else
                        next.job(*db);
                    next.promise->finish();
                } catch (...) {
                    fail(*next.promise, std::current_exception());
                }
                noteDuration(timer, 1);
                // The captures (the batch's records) go here, on this thread, not with the future.
                next.job = nullptr;
            }
            if (mode == Mode::write && db->searchTerms().mayHaveGone()) {
                try {
                    db->pruneSearchTerms(kPruneWords);
                } catch (...) {
                    // Left for a later turn: a word without mails only costs a search an empty branch.
                }
            }
        }
        db.reset();
        if (checkpointer)
            checkpointer->close();
        // Whatever was queued behind the close never runs.
        std::deque<Pending> dropped;
        {
            std::lock_guard lock(mutex);
            dropped.swap(jobs);
        }
        for (Pending &p : dropped) {
            p.promise->start();
            fail(*p.promise, closedFailure());
        }
    }
};

StoreThread::StoreThread(QString path, Clock clock, Mode mode, const QString &name) : queue_(std::make_shared<Queue>())
{
    queue_->path = std::move(path);
    queue_->clock = std::move(clock);
    queue_->mode = mode;
    if (mode == Mode::write)
        queue_->checkpointer = std::make_unique<WalCheckpointer>(queue_->path);
    std::shared_ptr<Queue> queue = queue_;
    queue_->thread.reset(QThread::create([queue] { queue->loop(); }));
    queue_->thread->setObjectName(name);
    queue_->thread->start();
}

StoreThread::~StoreThread()
{
    close();
}

void StoreThread::close()
{
    {
        std::lock_guard lock(queue_->mutex);
        if (queue_->closing)
            return;
        queue_->closing = true;
    }
    queue_->wake.notify_all();
    queue_->thread->wait();
}

bool StoreThread::isOpen() const
{
    std::lock_guard lock(queue_->mutex);
    return !queue_->closing;
}

double StoreThread::longestJobMs() const
{
    return double(queue_->longestNs.load()) / 1e6;
}

int StoreThread::largestGroup() const
{
    return queue_->largestGroup.load();
}

QFuture<void> StoreThread::submit(Job job, Lane lane)
{
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    {
        std::lock_guard lock(queue_->mutex);
        if (!queue_->closing) {
            (lane == Lane::window ? queue_->windowJobs : queue_->jobs)
                .push_back(Pending{std::move(job), promise, lane == Lane::grouped});
            queue_->wake.notify_one();
            return future;
        }
    }
    promise->start();
    fail(*promise, closedFailure());
    return future;
}

StoreWriter::StoreWriter(QString path, Clock clock)
    : StoreThread(std::move(path), std::move(clock), Mode::write, QStringLiteral("store-writer"))
{
}

void StoreThread::settleCheckpoints()
{
    if (queue_->checkpointer)
        queue_->checkpointer->settle();
}

void StoreWriter::takeCheckpointsFrom(AppDb &window)
{
    // The writer's connection checkpoints after a commit that finds the log at 1,000 pages or
    // more (checkpointAfterCommit). A checkpoint needs no write lock, so the window's writes and
    // reads go on meanwhile; the last connection to close copies back what is left.
    window.db().exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
}

StoreReader::StoreReader(QString path, Clock clock)
    : StoreThread(std::move(path), std::move(clock), Mode::read, QStringLiteral("store-reader"))
{
}
