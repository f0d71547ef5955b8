#include "store/app_db.h"

#include "core/fold.h"
#include "core/paths.h"
#include "core/text_match.h"
#include "store/thread_keys.h"

#include <QDir>
#include <QFile>

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The database and its WAL companions are readable by the owner only. SQLite gives the
// companions the main file's permissions, so the main file is made private before opening.
void makePrivate(const QString &path)
{
    if (!QFile::exists(path)) {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.close();
    }
    for (const QString &p : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")}) {
        if (QFile::exists(p))
            QFile::setPermissions(p, kOwnerOnly);
    }
}

} // namespace

AppDb::AppDb(const QString &path, Clock clock)
    : path_(path), db_((makePrivate(path), path)), terms_(db_), clock_(std::move(clock))
{
    db_.setBusyTimeout(kBusyTimeoutMs);
    db_.exec(QStringLiteral("PRAGMA journal_mode = WAL;"));
    // In WAL mode NORMAL never corrupts the file; a power cut can only lose the last commits,
    // which the next sync fetches again. FULL would wait for the disk on every commit of the
    // event loop's thread.
    db_.exec(QStringLiteral("PRAGMA synchronous = NORMAL;"));
    db_.exec(QStringLiteral("PRAGMA foreign_keys = ON;"));
    // 64 MiB of page cache: the smart-view counts and lists of a large mailbox read well beyond
    // the default 2 MiB on every reload.
    db_.exec(QStringLiteral("PRAGMA cache_size = -65536;"));
    db_.registerTextFunction("tolvi_fold", &foldUtf8);
    // Case-insensitive comparisons of names, addresses and subjects; SQLite's lower() folds ASCII only.
    db_.registerTextFunction("tolvi_lower", &lowerForMatchUtf8);
    // The conversation's keys, which an index and triggers of the schema call.
    db_.registerTextFunction("tolvi_thread_key", &threadKeyUtf8);
    db_.registerTextFunction("tolvi_message_key", &messageKeyUtf8);
    db_.registerTextFunction("tolvi_reference_keys", &referenceKeysUtf8);
}

AppDb::~AppDb() = default;

std::unique_ptr<AppDb> AppDb::open(Clock clock)
{
    return openAt(QDir(appDataDir()).filePath(QStringLiteral("tolvi_mail.db")), std::move(clock));
}

std::unique_ptr<AppDb> AppDb::openAt(const QString &path, Clock clock)
{
    std::unique_ptr<AppDb> db(new AppDb(path, std::move(clock)));
    db->migrate();
    return db;
}

void AppDb::close()
{
    db_.close();
}

QString AppDb::foldText(const QString &text)
{
    return ::foldText(text);
}

AppDb::Transaction::Transaction(AppDb &owner) : owner_(owner)
{
    if (owner_.db_.inTransaction()) {
        savepoint_ = QStringLiteral("tolvi_sp%1").arg(++owner_.savepointDepth_);
        owner_.db_.exec(QStringLiteral("SAVEPOINT ") + savepoint_);
    } else {
        owner_.db_.exec(QStringLiteral("BEGIN IMMEDIATE"));
    }
}

void AppDb::Transaction::commit()
{
    if (savepoint_.isEmpty()) {
        owner_.db_.exec(QStringLiteral("COMMIT"));
    } else {
        owner_.db_.exec(QStringLiteral("RELEASE ") + savepoint_);
        --owner_.savepointDepth_;
    }
    done_ = true;
}

AppDb::Transaction::~Transaction()
{
    if (done_)
        return;
    // Rolling back must not throw while an exception is on its way out; SQLite may
    // already have rolled back on its own after a hard error.
    try {
        if (savepoint_.isEmpty()) {
            if (owner_.db_.inTransaction())
                owner_.db_.exec(QStringLiteral("ROLLBACK"));
        } else {
            --owner_.savepointDepth_;
            if (owner_.db_.inTransaction()) {
                owner_.db_.exec(QStringLiteral("ROLLBACK TO ") + savepoint_);
                owner_.terms_.savepointRolledBack();
                owner_.db_.exec(QStringLiteral("RELEASE ") + savepoint_);
            }
        }
    } catch (...) {
    }
}
