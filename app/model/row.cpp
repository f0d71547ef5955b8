/*
 * Gives records typed access to a result row by column name. The readers go through value(), which
 * gets the position from the shared RowColumns and takes the value there, so names and values must
 * match in number and order. A missing column yields an invalid QVariant, which counts as null
 * like NULL itself.
 */
#include "model/row.h"

// ---- Row

RowColumns::RowColumns(QStringList names) : names_(std::move(names))
{
    index_.reserve(names_.size());
    // A second insert would replace the first: for id, name, id the look-up of id must stay 0, not
    // become 2.
    for (qsizetype i = 0; i < names_.size(); ++i)
        if (!index_.contains(names_.at(i)))
            index_.insert(names_.at(i), i);
}

Row::Row(std::shared_ptr<const RowColumns> columns, QVariantList values)
    : columns_(std::move(columns)), values_(std::move(values))
{
}

const QStringList &Row::columns() const
{
    // A default-constructed Row has no columns; the static list keeps the returned reference
    // valid.
    static const QStringList empty;
    return columns_ ? columns_->names() : empty;
}

qsizetype Row::indexOf(const QString &column) const
{
    return columns_ ? columns_->indexOf(column) : -1;
}

QVariant Row::value(const QString &column) const
{
    const qsizetype i = indexOf(column);
    return i < 0 ? QVariant() : values_.at(i);
}

QString Row::text(const QString &column, const QString &fallback) const
{
    const QVariant v = value(column);
    return v.isNull() ? fallback : v.toString();
}

std::optional<QString> Row::optionalText(const QString &column) const
{
    const QVariant v = value(column);
    if (v.isNull())
        return std::nullopt;
    return v.toString();
}

qint64 Row::integer(const QString &column, qint64 fallback) const
{
    const QVariant v = value(column);
    return v.isNull() ? fallback : v.toLongLong();
}

std::optional<qint64> Row::optionalInteger(const QString &column) const
{
    const QVariant v = value(column);
    if (v.isNull())
        return std::nullopt;
    return v.toLongLong();
}

bool Row::flag(const QString &column, bool fallback) const
{
    const QVariant v = value(column);
    if (v.isNull())
        return fallback;
    // A text "1" or a double 1.0 is false, as is the integer 2.
    return v.typeId() == QMetaType::LongLong && v.toLongLong() == 1;
}
