#pragma once
#include "core/export.h"
#include "model/row.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

// An error reported by SQLite, with SQLite's own message and extended result code; a lock
// held past the busy time-out carries busyText() instead.
class TOLVI_EXPORT SqliteError : public std::runtime_error {
public:
    SqliteError(int code, const QString &message);
    int code() const noexcept { return code_; }
    // Another connection held the lock past the busy time-out: worth trying again later.
    bool busy() const noexcept;
    static QString busyText();

private:
    int code_;
};


// A deterministic one-argument text function callable from SQL, triggers included. Its
// argument is the value's UTF-8 text form; NULL arrives as the empty text.
using SqlTextFunction = std::string (*)(std::string_view text);

// Thin owner of one SQLite connection. Prepared statements are cached by their SQL text.
class TOLVI_EXPORT Db {
public:
    explicit Db(const QString &path);
    ~Db();
    Db(const Db &) = delete;
    Db &operator=(const Db &) = delete;

    bool isOpen() const { return handle_ != nullptr; }
    void close();

    // Runs one or more statements without parameters.
    void exec(const QString &sql);
    // Runs one parameterised statement and returns every row.
    QList<Row> query(const QString &sql, const QVariantList &params = {});
    std::optional<Row> queryOne(const QString &sql, const QVariantList &params = {});
    // The first column of the first row, or an invalid QVariant when there is no row.
    QVariant scalar(const QString &sql, const QVariantList &params = {});
    // The first column of the first row as an integer; nothing when there is no row or it is NULL.
    std::optional<qint64> optionalInteger(const QString &sql, const QVariantList &params = {});
    // Runs one parameterised statement and returns the number of rows it changed.
    int run(const QString &sql, const QVariantList &params = {});

    qint64 lastInsertId() const;
    bool inTransaction() const;
    void setBusyTimeout(int ms);
    void registerTextFunction(const char *name, SqlTextFunction fn);

    sqlite3 *handle() const { return handle_; }
    // Gives back what of this connection's page cache no statement holds (on its thread): an idle
    // window's connection keeps up to its cache size of pages after reading a long mail.
    void releaseMemory();
    // The same in steps, one a call: up to `pages` more pages of the cache go, the least recently
    // used first, the cache bounded meanwhile; true once it holds none and has its size again.
    // Each freed page is written to, and after the process started a child the first write to
    // a page is a fault (it was shared copy-on-write): 65 MB of cache took 290-420 ms at once.
    bool releaseMemoryStep(int pages);
    // Sees the text of every statement run through this connection (query, run, exec and what
    // builds on them), on its thread, before it runs; tests show with it that a path reads or
    // writes elsewhere. One watcher at a time; an empty one ends it.
    void watchQueries(std::function<void(const QString &sql)> watch) { watch_ = std::move(watch); }
    // Told at the end of each statement run through this connection (run, query, exec and what
    // builds on them) whether it succeeded; the store's vocabulary keeps its cache by it. One
    // listener at a time; close() ends it.
    void onStatementEnd(std::function<void(bool ok)> listener) { statementEnd_ = std::move(listener); }

private:
    class Statement;
    Statement &prepare(const QString &sql);
    [[noreturn]] void fail(int code) const;

    sqlite3 *handle_ = nullptr;
    // A release in steps under way: the caches' bound now (pages) and the sizes to come back
    // to (PRAGMA cache_size of the main and the temporary store, as they were set).
    struct Release {
        qint64 bound;
        qint64 size;
        qint64 tempSize;
    };
    std::optional<Release> release_;
    std::function<void(const QString &sql)> watch_;
    std::function<void(bool ok)> statementEnd_;
    QHash<QString, std::shared_ptr<Statement>> cache_;
};
