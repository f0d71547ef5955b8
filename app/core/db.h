#pragma once
#include "export.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

// An error reported by SQLite, with SQLite's own message and extended result code.
class TOLVI_EXPORT SqliteError : public std::runtime_error {
public:
    SqliteError(int code, const QString &message);
    int code() const noexcept { return code_; }

private:
    int code_;
};

// The column names of a statement's rows with a look-up by name, shared by all its rows.
// A name that occurs twice (a join) finds its first column.
class TOLVI_EXPORT RowColumns {
public:
    explicit RowColumns(QStringList names);
    const QStringList &names() const { return names_; }
    qsizetype indexOf(const QString &name) const { return index_.value(name, -1); }

private:
    QStringList names_;
    QHash<QString, qsizetype> index_;
};

// One result row: values by column name, in the statement's column order.
// Values are QVariant: null, qint64, double, QString or QByteArray (blobs).
class TOLVI_EXPORT Row {
public:
    Row() = default;
    Row(std::shared_ptr<const RowColumns> columns, QVariantList values);
    Row(const std::shared_ptr<const QStringList> &columns, QVariantList values);

    const QStringList &columns() const;
    const QVariantList &values() const { return values_; }
    bool contains(const QString &column) const { return indexOf(column) >= 0; }
    // The value of a column; an invalid QVariant when the row has no such column.
    QVariant value(const QString &column) const;
    bool isNull(const QString &column) const { return value(column).isNull(); }

    // Lenient readers of the store's conventions. Texts are never null: NULL (or a missing
    // column) reads as the fallback, itself empty by default.
    QString text(const QString &column, const QString &fallback = QStringLiteral("")) const;
    std::optional<QString> optionalText(const QString &column) const;
    qint64 integer(const QString &column, qint64 fallback = 0) const;
    std::optional<qint64> optionalInteger(const QString &column) const;
    // Only the value 1 counts as true; NULL (or a missing column) gives the fallback.
    bool flag(const QString &column, bool fallback = false) const;

private:
    qsizetype indexOf(const QString &column) const;
    std::shared_ptr<const RowColumns> columns_;
    QVariantList values_;
};

// An optional integer as a bound value: NULL when there is none.
inline QVariant nullable(const std::optional<qint64> &v)
{
    return v ? QVariant(*v) : QVariant();
}

// Column name and value pairs in a fixed order, as written by inserts and updates.
using ColumnValues = QList<std::pair<QString, QVariant>>;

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

private:
    class Statement;
    Statement &prepare(const QString &sql);
    [[noreturn]] void fail(int code) const;

    sqlite3 *handle_ = nullptr;
    QHash<QString, std::shared_ptr<Statement>> cache_;
};
