// Accounts, and the insert statement built from a row map.
#include "core/redact.h"
#include "model/account.h"
#include "store/app_db.h"

#include <stdexcept>

// Stores accounts as rows and builds the INSERT text that both accounts and mails use.
// Account::toRow supplies column and value pairs; the column names go into the SQL text while the
// values are bound separately, so both must be walked in the same order. The column names of a
// table are read from SQLite on the first look-up and kept in columns_, against which insertSql
// checks each name.
const QSet<QString> &AppDb::tableColumns(const QString &table)
{
    auto it = columns_.find(table);
    if (it == columns_.end()) {
        QSet<QString> names;
        for (const Row &r : db_.query(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table}))
            names.insert(r.text(QStringLiteral("name")));
        it = columns_.insert(table, names);
    }
    return *it;
}

// Takes only the column names from the model; the caller binds the values row by row. Two columns
// and a rowCount of 2 give VALUES (?, ?), (?, ?).
QString AppDb::insertSql(const QString &table, const ColumnValues &model, qsizetype rowCount)
{
    static const QSet<QString> tables{QStringLiteral("accounts"), QStringLiteral("mails")};
    // Table and column names cannot be bound as parameters, so both are checked before they are
    // joined into the text.
    if (!tables.contains(table))
        throw std::invalid_argument("insert: unsupported table");
    const QSet<QString> &known = tableColumns(table);
    QStringList names;
    for (const auto &entry : model) {
        if (!known.contains(entry.first))
            throw std::invalid_argument("insert: unknown column " + entry.first.toStdString());
        names << entry.first;
    }
    const QString marks = QLatin1Char('(') + QStringList(names.size(), QStringLiteral("?")).join(QStringLiteral(", ")) + QLatin1Char(')');
    return QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
        .arg(table, names.join(QStringLiteral(", ")), QStringList(rowCount, marks).join(QStringLiteral(", ")));
}

QList<Account> AppDb::accounts()
{
    QList<Account> out;
    for (const Row &r : db_.query(QStringLiteral("SELECT * FROM accounts ORDER BY id")))
        out << Account::fromRow(r);
    return out;
}

std::optional<Account> AppDb::account(qint64 id)
{
    if (const auto r = db_.queryOne(QStringLiteral("SELECT * FROM accounts WHERE id = ?"), {id}))
        return Account::fromRow(*r);
    return std::nullopt;
}

qint64 AppDb::insertAccount(const Account &account)
{
    ColumnValues row = account.toRow();
    // The creation time is stamped here alone; updateAccount adds no such column.
    row.append({QStringLiteral("created_at"), now()});
    QVariantList values;
    for (const auto &entry : row)
        values << entry.second;
    db_.run(insertSql(QStringLiteral("accounts"), row, 1), values);
    return db_.lastInsertId();
}

void AppDb::updateAccount(const Account &account)
{
    if (!account.id)
        throw std::invalid_argument("updateAccount: account has no id");
    QStringList sets;
    QVariantList values;
    for (const auto &[column, value] : account.toRow()) {
        sets << column + QStringLiteral(" = ?");
        values << value;
    }
    // The id goes last because its placeholder follows those of the SET list.
    values << *account.id;
    db_.run(QStringLiteral("UPDATE accounts SET %1 WHERE id = ?").arg(sets.join(QStringLiteral(", "))), values);
}

void AppDb::deleteAccount(qint64 id)
{
    db_.run(QStringLiteral("DELETE FROM accounts WHERE id = ?"), {id});
}

// Without an error the column becomes NULL, which clears the message of an earlier failure. The
// sync time moves on in both cases.
void AppDb::markAccountSync(qint64 id, const std::optional<QString> &error)
{
    db_.run(QStringLiteral("UPDATE accounts SET last_sync_at = ?, last_error = ? WHERE id = ?"),
            {now(), error ? QVariant(redactSecrets(*error)) : QVariant(), id});
}
