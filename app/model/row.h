#pragma once
#include "core/export.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>
#include <utility>

// The row map the records are built from and written as: column names and values, as the store
// reads and writes them. Pure data; the store fills it from its statements.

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
