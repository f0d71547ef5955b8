// Address look-ups: suggestions for the composer, the address book and the company
// directory. Names and addresses compare through tolvi_lower, so Turkish capitals match
// what the user types; user text reaches LIKE only escaped.
#include "store/app_db.h"

#include "core/text_match.h"
#include "model/contact.h"

#include <QSet>

namespace {

QList<DirectoryEntry> entriesOf(const QList<Row> &rows)
{
    QList<DirectoryEntry> out;
    out.reserve(rows.size());
    for (const Row &r : rows)
        out.append({r.text(QStringLiteral("email")), r.text(QStringLiteral("name"))});
    return out;
}

} // namespace

QList<DirectoryEntry> AppDb::suggestAddresses(const QString &query, int limit)
{
    if (query.trimmed().isEmpty() || limit <= 0)
        return {};
    const QString p = likeContains(query);
    const QList<DirectoryEntry> fromContacts = entriesOf(db_.query(
        QStringLiteral("SELECT email, name FROM contacts WHERE tolvi_lower(email) LIKE ? ESCAPE '\\' "
                       "OR tolvi_lower(name) LIKE ? ESCAPE '\\' ORDER BY favorite DESC, id LIMIT ?"),
        {p, p, limit}));
    const QList<DirectoryEntry> fromDirectory = entriesOf(db_.query(
        QStringLiteral("SELECT email, name FROM directory WHERE tolvi_lower(email) LIKE ? ESCAPE '\\' "
                       "OR tolvi_lower(name) LIKE ? ESCAPE '\\' ORDER BY rowid LIMIT ?"),
        {p, p, limit}));
    // Mails are grouped by (address, name) first, on the sender index, so the lowering and
    // the pattern run once per distinct pair rather than once per mail. MATERIALIZED keeps
    // SQLite from pushing the pattern down into the grouping, which would undo that.
    const QList<DirectoryEntry> fromSenders = entriesOf(db_.query(
        QStringLiteral("WITH pairs AS MATERIALIZED (SELECT from_email, from_name, COUNT(*) AS n FROM mails "
                       "GROUP BY from_email, from_name) "
                       "SELECT from_email AS email, COALESCE(MAX(from_name), '') AS name FROM pairs "
                       "WHERE tolvi_lower(from_email) LIKE ? ESCAPE '\\' OR tolvi_lower(from_name) LIKE ? ESCAPE '\\' "
                       "GROUP BY tolvi_lower(from_email) ORDER BY SUM(n) DESC, tolvi_lower(from_email) LIMIT ?"),
        {p, p, limit}));

    QList<DirectoryEntry> out;
    QSet<QString> seen;
    for (const QList<DirectoryEntry> *source : {&fromContacts, &fromDirectory, &fromSenders}) {
        for (const DirectoryEntry &entry : *source) {
            if (entry.first.isEmpty())
                continue;
            const QString key = lowerForMatch(entry.first);
            if (seen.contains(key))
                continue;
            seen.insert(key);
            out << entry;
            if (out.size() == limit)
                return out;
        }
    }
    return out;
}

QList<Contact> AppDb::contacts(const QString &search)
{
    QString sql = QStringLiteral("SELECT * FROM contacts");
    QVariantList params;
    if (!search.trimmed().isEmpty()) {
        sql += QStringLiteral(" WHERE (tolvi_lower(name) LIKE ? ESCAPE '\\' OR tolvi_lower(email) LIKE ? ESCAPE '\\' "
                              "OR tolvi_lower(company) LIKE ? ESCAPE '\\')");
        const QString p = likeContains(search);
        params << p << p << p;
    }
    sql += QStringLiteral(" ORDER BY favorite DESC, tolvi_lower(name), email");
    QList<Contact> out;
    for (const Row &r : db_.query(sql, params))
        out << Contact::fromRow(r);
    return out;
}

QList<DirectoryEntry> AppDb::directory(qint64 accountId)
{
    return entriesOf(db_.query(QStringLiteral("SELECT email, name FROM directory WHERE account_id = ? "
                                              "ORDER BY tolvi_lower(name), email"),
                               {accountId}));
}
