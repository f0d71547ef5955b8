// Address look-ups: suggestions for the composer, the address book and the company
// directory. Names and addresses compare through tolvi_lower, so Turkish capitals match
// what the user types; user text reaches LIKE only escaped.
#include "store/app_db.h"

#include "core/text_match.h"
#include "model/contact.h"

#include <QSet>

namespace {

// Looks up people by address, name or company and returns them as address and name pairs or as
// whole contacts. The suggestions ask three sources in turn, contacts, directory and past senders,
// and merge them into one list without repeated addresses. The address book and the directory
// listing each run a single query. Searches turn the user's text into one LIKE pattern through
// likeContains and bind it once per compared column.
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
    // Blank text has nothing to match, and SQLite reads a negative LIMIT as no limit at all, so
    // both end here.
    if (query.trimmed().isEmpty() || limit <= 0)
        return {};
    const QString p = likeContains(query);
    // Each source may return up to the full limit, since the others may have nothing to add.
    const QList<DirectoryEntry> fromContacts = entriesOf(db_.query(
        QStringLiteral("SELECT email, name FROM contacts WHERE tolvi_lower(email) LIKE ? ESCAPE '\\' "
                       "OR tolvi_lower(name) LIKE ? ESCAPE '\\' OR tolvi_lower(company) LIKE ? ESCAPE '\\' "
                       "ORDER BY favorite DESC, id LIMIT ?"),
        {p, p, p, limit}));
    const QList<DirectoryEntry> fromDirectory = entriesOf(db_.query(
        QStringLiteral("SELECT email, name FROM directory WHERE tolvi_lower(email) LIKE ? ESCAPE '\\' "
                       "OR tolvi_lower(name) LIKE ? ESCAPE '\\' ORDER BY rowid LIMIT ?"),
        {p, p, limit}));
    // The senders come from mail_senders, the mails per (address, name) pair with both
    // lowered, which triggers keep: the pattern runs once per pair, not once per mail.
    const QList<DirectoryEntry> fromSenders = entriesOf(db_.query(
        QStringLiteral("SELECT from_email AS email, MAX(from_name) AS name FROM mail_senders "
                       "WHERE email_key LIKE ? ESCAPE '\\' OR name_key LIKE ? ESCAPE '\\' "
                       "GROUP BY email_key ORDER BY SUM(n) DESC, email_key LIMIT ?"),
        {p, p, limit}));

    QList<DirectoryEntry> out;
    QSet<QString> seen;
    // The order of the sources is their priority: an address found in contacts keeps the name
    // given there. With a limit of 5, three contacts and four directory entries of which one
    // repeats a contact, the list is full after two new directory entries and the senders are not
    // reached.
    for (const QList<DirectoryEntry> *source : {&fromContacts, &fromDirectory, &fromSenders}) {
        for (const DirectoryEntry &entry : *source) {
            if (entry.first.isEmpty())
                continue;
            // Addresses that differ only in case share one key, while the entry keeps its stored
            // spelling.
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

// A blank search lists the whole address book. The address as last sort key gives contacts with
// equal names a steady order.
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

// Bound to one account, unlike the suggestions, which search the directory of all accounts.
QList<DirectoryEntry> AppDb::directory(qint64 accountId)
{
    return entriesOf(db_.query(QStringLiteral("SELECT email, name FROM directory WHERE account_id = ? "
                                              "ORDER BY tolvi_lower(name), email"),
                               {accountId}));
}
