/*
 * Wraps one SQLite connection, turning its error codes into SqliteError and its rows into Qt
 * values. query() and run() take a statement from prepare(), show its text to the watcher, bind,
 * step to the end, and leave through guards that reset the statement and then tell the listener.
 * queryOne(), scalar() and optionalInteger() narrow what query() returns, while exec() bypasses
 * the statement cache. The connection is opened without SQLite's own mutex, so only one thread may
 * use it at a time.
 */
#include "store/db.h"

#include "store/write_turn.h"

#include "core/paths.h"

#include <algorithm>
#include <sqlite3.h>

namespace {

// Failures the user can act on get a Turkish text that names the cause and the data folder:
// SQLite's English ("database is locked", "database or disk is full", "disk I/O error") says
// nothing to them.
QString messageFor(int code, const QString &sqliteText)
{
    // The low byte of an extended code is its primary code: SQLITE_IOERR_READ is 266, and 266 &
    // 0xFF gives 10, SQLITE_IOERR.
    switch (code & 0xFF) {
    case SQLITE_BUSY: return SqliteError::busyText();
    case SQLITE_FULL: return QStringLiteral("Disk dolu: ") + appDataPath() + QStringLiteral(" klasöründe yer açın.");
    case SQLITE_IOERR:
        return QStringLiteral("Disk hatası: ") + appDataPath()
               + QStringLiteral(" klasörü okunamadı ya da yazılamadı; diskin bağlı ve sağlam olduğunu denetleyin.");
    default: return sqliteText;
    }
}

} // namespace

SqliteError::SqliteError(int code, const QString &message)
    : std::runtime_error(messageFor(code, message).toStdString()), code_(code)
{
}

bool SqliteError::busy() const noexcept
{
    return (code_ & 0xFF) == SQLITE_BUSY;
}

QString SqliteError::busyText()
{
    return QStringLiteral("Veritabanı başka bir işlem tarafından kilitli. Veritabanını kullanan öteki programı "
                          "kapatıp yeniden deneyin.");
}


// ---- Statement

class Db::Statement {
public:
    Statement(sqlite3_stmt *stmt) : stmt_(stmt) {}
    ~Statement() { sqlite3_finalize(stmt_); }
    sqlite3_stmt *stmt_;
    std::shared_ptr<const RowColumns> columns_;
};

namespace {

void bindValue(sqlite3_stmt *stmt, int index, const QVariant &v)
{
    // Checked before the type, since a typed null still has a typeId() and an integer one would be
    // bound as 0.
    if (v.isNull() || !v.isValid()) {
        sqlite3_bind_null(stmt, index);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
        sqlite3_bind_int64(stmt, index, v.toBool() ? 1 : 0);
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        sqlite3_bind_int64(stmt, index, v.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(stmt, index, v.toDouble());
        return;
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        // SQLITE_TRANSIENT makes SQLite copy the bytes now; b is gone before the statement is
        // stepped.
        sqlite3_bind_blob64(stmt, index, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
        return;
    }
    default: {
        // UTF-8 is the file's own encoding, so SQLite stores the bytes without converting.
        const QByteArray utf8 = v.toString().toUtf8();
        sqlite3_bind_text64(stmt, index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
        return;
    }
    }
}

QVariant columnValue(sqlite3_stmt *stmt, int i)
{
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, i));
    case SQLITE_BLOB: {
        const void *p = sqlite3_column_blob(stmt, i);
        return QVariant(QByteArray(static_cast<const char *>(p), sqlite3_column_bytes(stmt, i)));
    }
    case SQLITE_NULL:
        return QVariant();
    default: {
        // Text first, length second: fetching the text may convert the value to UTF-8, and
        // sqlite3_column_bytes() then counts that form.
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt, i));
        return QVariant(QString::fromUtf8(p, sqlite3_column_bytes(stmt, i)));
    }
    }
}

void bindAll(sqlite3_stmt *stmt, const QVariantList &params)
{
    // SQLite numbers parameters from 1, so params.at(0) goes to index 1. Parameters beyond the
    // list stay NULL, because ResetOnExit cleared them.
    for (int i = 0; i < params.size(); ++i)
        bindValue(stmt, i + 1, params.at(i));
}

// Resets a statement on every exit, so a cached statement never holds a read lock.
struct ResetOnExit {
    sqlite3_stmt *stmt;
    ~ResetOnExit()
    {
        sqlite3_reset(stmt);
        // A reset alone keeps the bound values, and with them the copies made of large blobs.
        sqlite3_clear_bindings(stmt);
    }
};

// Tells the connection's listener how the statement ended: ok unless it left by a failure.
struct EndOnExit {
    const std::function<void(bool ok)> &listener;
    // Starts false, so leaving by an exception reports a failure without a catch.
    bool ok = false;
    ~EndOnExit()
    {
        if (listener)
            listener(ok);
    }
};

} // namespace

// ---- Db

namespace {
constexpr qsizetype kStatementCacheSize = 256;
}

Db::Db(const QString &path)
{
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &handle_, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle, which owns the message: it is copied before
        // the handle is closed.
        const QString msg = handle_ ? QString::fromUtf8(sqlite3_errmsg(handle_)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(handle_);
        handle_ = nullptr;
        throw SqliteError(rc, msg);
    }
    sqlite3_extended_result_codes(handle_, 1);
}

Db::~Db()
{
    close();
}

void Db::close()
{
    cache_.clear();
    // Goes before the handle: the listener set by SearchTerms points to a state that SQLite
    // deletes when the connection closes.
    statementEnd_ = {};
    if (handle_) {
        sqlite3_close_v2(handle_);
        handle_ = nullptr;
    }
}

void Db::fail(int code) const
{
    // A closed connection has no message to ask for, so it is reported as misuse whatever code
    // came in.
    if (!handle_)
        throw SqliteError(SQLITE_MISUSE, QStringLiteral("database is closed"));
    throw SqliteError(code, QString::fromUtf8(sqlite3_errmsg(handle_)));
}

void Db::exec(const QString &sql)
{
    if (!handle_)
        fail(SQLITE_MISUSE);
    if (watch_)
        watch_(sql);
    char *err = nullptr;
    // One notice covers the whole text. SQLite stops at the first statement that fails; outside a
    // transaction, those before it stay done.
    EndOnExit end{statementEnd_};
    const int rc = sqlite3_exec(handle_, sql.toUtf8().constData(), nullptr, nullptr, &err);
    end.ok = rc == SQLITE_OK;
    if (rc != SQLITE_OK) {
        const QString msg = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(err);
        throw SqliteError(rc, msg);
    }
}

// Compiles a text once and then serves it from the cache, which owns the result. The reference
// holds until close() or until a new text meets a full cache: with 256 entries, the next new one
// drops them all and is stored alone.
Db::Statement &Db::prepare(const QString &sql)
{
    if (!handle_)
        fail(SQLITE_MISUSE);
    auto it = cache_.find(sql);
    if (it != cache_.end())
        return **it;
    sqlite3_stmt *stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v3(handle_, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
    auto statement = std::make_shared<Statement>(stmt);
    // Statements are few and fixed in practice; a cap keeps generated ones from piling up.
    if (cache_.size() >= kStatementCacheSize)
        cache_.clear();
    QStringList columns;
    const int n = sqlite3_column_count(stmt);
    for (int i = 0; i < n; ++i)
        columns << QString::fromUtf8(sqlite3_column_name(stmt, i));
    statement->columns_ = std::make_shared<const RowColumns>(std::move(columns));
    cache_.insert(sql, statement);
    return *statement;
}

QList<Row> Db::query(const QString &sql, const QVariantList &params)
{
    Statement &s = prepare(sql);
    // A text that does not compile has already thrown in prepare(), so neither watcher nor
    // listener hears of it.
    if (watch_)
        watch_(sql);
    EndOnExit end{statementEnd_};
    // Declared after end and so destroyed before it: the statement is reset by the time the
    // listener is told.
    ResetOnExit reset{s.stmt_};
    bindAll(s.stmt_, params);
    QList<Row> rows;
    const int n = sqlite3_column_count(s.stmt_);
    for (;;) {
        const int rc = sqlite3_step(s.stmt_);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            fail(rc);
        QVariantList values;
        values.reserve(n);
        for (int i = 0; i < n; ++i)
            values << columnValue(s.stmt_, i);
        rows << Row(s.columns_, std::move(values));
    }
    end.ok = true;
    return rows;
}

std::optional<Row> Db::queryOne(const QString &sql, const QVariantList &params)
{
    // All matching rows are read though one is kept, so a broad query should carry its own LIMIT
    // 1.
    QList<Row> rows = query(sql, params);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

// A NULL in that column also comes back as an invalid QVariant, so the caller cannot tell it from
// a missing row.
QVariant Db::scalar(const QString &sql, const QVariantList &params)
{
    const auto row = queryOne(sql, params);
    if (!row || row->values().isEmpty())
        return QVariant();
    return row->values().first();
}

std::optional<qint64> Db::optionalInteger(const QString &sql, const QVariantList &params)
{
    const QVariant v = scalar(sql, params);
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toLongLong();
}

int Db::run(const QString &sql, const QVariantList &params)
{
    Statement &s = prepare(sql);
    if (watch_)
        watch_(sql);
    EndOnExit end{statementEnd_};
    ResetOnExit reset{s.stmt_};
    bindAll(s.stmt_, params);
    int rc;
    // Rows, such as those of a RETURNING clause, are dropped; stepping goes on until SQLITE_DONE
    // so the statement completes.
    while ((rc = sqlite3_step(s.stmt_)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        fail(rc);
    end.ok = true;
    // Counts rows changed directly, not by triggers. Only INSERT, UPDATE and DELETE set it; after
    // other statements it is still the earlier count.
    return sqlite3_changes(handle_);
}

qint64 Db::lastInsertId() const
{
    return handle_ ? sqlite3_last_insert_rowid(handle_) : 0;
}

bool Db::inTransaction() const
{
    return handle_ && sqlite3_get_autocommit(handle_) == 0;
}

void Db::releaseMemory()
{
    if (handle_)
        sqlite3_db_release_memory(handle_);
}

// Lowers the cache bound a little per call. From 1000 pages with pages = 400 it goes 600, 200, 0:
// two calls return false, the third frees the rest, restores the sizes and returns true. A pages
// value below 1 counts as 1, so the calls come to an end.
bool Db::releaseMemoryStep(int pages)
{
    if (!handle_)
        return true;
    if (!release_) {
        int used = 0;
        int highest = 0;
        sqlite3_db_status(handle_, SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0);
        // Bytes over the page size: a few more pages than the caches hold (each has a header).
        const qint64 pageSize = std::max<qint64>(512, scalar(QStringLiteral("PRAGMA page_size")).toLongLong());
        // The sizes are read once, before the first bound is set; read later, they would be the
        // lowered ones.
        release_ = Release{used / pageSize, scalar(QStringLiteral("PRAGMA main.cache_size")).toLongLong(),
                           scalar(QStringLiteral("PRAGMA temp.cache_size")).toLongLong()};
    }
    // The temporary store's cache (sorts, temporary tables) goes down beside the main one.
    release_->bound = std::max<qint64>(0, release_->bound - std::max(1, pages));
    if (release_->bound > 0) {
        exec(QStringLiteral("PRAGMA main.cache_size = %1; PRAGMA temp.cache_size = %1").arg(release_->bound));
        return false;
    }
    // The last pages, then the caches' own sizes again.
    releaseMemory();
    const Release done = *release_;
    release_.reset();
    exec(QStringLiteral("PRAGMA main.cache_size = %1; PRAGMA temp.cache_size = %2").arg(done.size).arg(done.tempSize));
    return true;
}

void Db::setBusyTimeout(int ms)
{
    if (handle_)
        write_turn::installBusyWait(handle_, ms);
}

namespace {

void callTextFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    auto fn = reinterpret_cast<SqlTextFunction>(sqlite3_user_data(ctx));
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const std::string_view view = text ? std::string_view(text, size_t(sqlite3_value_bytes(argv[0]))) : std::string_view();
    // An exception must not pass through SQLite's C frames, so it becomes an error of the SQL
    // statement.
    try {
        const std::string result = fn(view);
        sqlite3_result_text64(ctx, result.data(), sqlite3_uint64(result.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
    } catch (const std::exception &e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

} // namespace

void Db::registerTextFunction(const char *name, SqlTextFunction fn)
{
    if (!handle_)
        fail(SQLITE_MISUSE);
    // SQLITE_DETERMINISTIC lets SQLite reuse a result, so fn must depend on its text alone.
    // SQLITE_INNOCUOUS allows calls from triggers even where the schema is not trusted.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    const int rc = sqlite3_create_function_v2(handle_, name, 1, flags, reinterpret_cast<void *>(fn), &callTextFunction,
                                              nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
}
