// Sender rules, contacts, the company directory and signatures.
#include "model/contact.h"
#include "model/sender_rule.h"
#include "model/signature_item.h"
#include "store/app_db.h"

// Reads and writes the sender rules, contacts, directory entries, signatures and key/value
// settings held in the database. Lookups and upserts match on normalised keys: addresses are
// lowercased and rule patterns are also trimmed, so text in another form would miss its row. The
// replace methods swap an account's whole set inside one transaction, and the contact and
// signature ones reuse the single-row save for each item. Settings have a second source,
// queuedSettings_: setting() consults it before the table, and settingQueued() and
// settingWritten() must be called in pairs to keep it in step with the writes.
QList<SenderRule> AppDb::rules()
{
    QList<SenderRule> out;
    for (const Row &r : db_.query(QStringLiteral("SELECT * FROM rules ORDER BY pattern")))
        out << SenderRule::fromRow(r);
    return out;
}

void AppDb::upsertRule(const QString &pattern, RuleKind kind)
{
    db_.run(QStringLiteral("INSERT INTO rules (pattern, kind, note, created_at) VALUES (?, ?, '', ?) "
                           "ON CONFLICT(pattern) DO UPDATE SET kind = excluded.kind, note = ''"),
            {pattern.toLower().trimmed(), enumName(kind), now()});
}

void AppDb::deleteRule(qint64 id)
{
    db_.run(QStringLiteral("DELETE FROM rules WHERE id = ?"), {id});
}

qint64 AppDb::upsertContact(const Contact &contact)
{
    const QString email = contact.email.toLower();
    db_.run(QStringLiteral("INSERT INTO contacts (account_id, remote_id, name, email, phone, mobile, company, title, notes, favorite) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                           "ON CONFLICT(account_id, email) DO UPDATE SET name = excluded.name, phone = excluded.phone, "
                           "mobile = excluded.mobile, company = excluded.company, title = excluded.title, "
                           "notes = excluded.notes, favorite = excluded.favorite, "
                           "remote_id = COALESCE(excluded.remote_id, contacts.remote_id)"),
            {contact.accountId, nullable(contact.remoteId), contact.name, email, contact.phone, contact.mobile, contact.company,
             contact.title, contact.notes, int(contact.favorite)});
    // The id is looked up by key because SQLite's last insert id does not change when the conflict
    // branch updates an existing row.
    return db_.scalar(QStringLiteral("SELECT id FROM contacts WHERE account_id = ? AND email = ?"), {contact.accountId, email}).toLongLong();
}

// Finds the row by id, so unlike upsertContact it can change the email. The account in the WHERE
// clause stops an id from altering another account's contact; false means there was no id or no
// matching row.
bool AppDb::updateContact(const Contact &contact)
{
    if (!contact.id)
        return false;
    const QString email = contact.email.toLower();
    return db_.run(QStringLiteral("UPDATE contacts SET email = ?, name = ?, phone = ?, mobile = ?, company = ?, title = ?, notes = ?, "
                           "favorite = ?, remote_id = COALESCE(?, remote_id) WHERE id = ? AND account_id = ?"),
            {email, contact.name, contact.phone, contact.mobile, contact.company, contact.title, contact.notes,
             int(contact.favorite), nullable(contact.remoteId), *contact.id, contact.accountId}) > 0;
}

std::optional<qint64> AppDb::contactIdByEmail(qint64 accountId, const QString &email)
{
    return db_.optionalInteger(QStringLiteral("SELECT id FROM contacts WHERE account_id = ? AND email = ?"),
                               {accountId, email.toLower()});
}

void AppDb::deleteContact(qint64 id)
{
    db_.run(QStringLiteral("DELETE FROM contacts WHERE id = ?"), {id});
}

// Rows are inserted afresh, so earlier contact ids and stored remote ids do not carry over. An
// empty list leaves the account without contacts; of two entries whose emails differ only in case,
// the later one's fields win.
void AppDb::replaceContacts(qint64 accountId, const QList<Contact> &contacts)
{
    runInTransaction([&] {
        db_.run(QStringLiteral("DELETE FROM contacts WHERE account_id = ?"), {accountId});
        for (const Contact &c : contacts)
            upsertContact(c);
    });
}

void AppDb::replaceDirectory(qint64 accountId, const QList<DirectoryEntry> &entries)
{
    runInTransaction([&] {
        db_.run(QStringLiteral("DELETE FROM directory WHERE account_id = ?"), {accountId});
        for (const auto &[email, name] : entries)
            db_.run(QStringLiteral("INSERT INTO directory (account_id, email, name) VALUES (?, ?, ?) "
                                   "ON CONFLICT(account_id, email) DO NOTHING"),
                    {accountId, email.toLower(), name});
    });
}

QList<SignatureItem> AppDb::signatures(qint64 accountId)
{
    QList<SignatureItem> out;
    for (const Row &r : db_.query(QStringLiteral("SELECT * FROM signatures WHERE account_id = ? ORDER BY lower(name)"), {accountId}))
        out << SignatureItem::fromRow(r);
    return out;
}

// Picks the default for replies or for new mails; nullopt means the account has none flagged.
std::optional<SignatureItem> AppDb::defaultSignature(qint64 accountId, bool reply)
{
    const QString sql = reply ? QStringLiteral("SELECT * FROM signatures WHERE account_id = ? AND default_reply = 1 LIMIT 1")
                              : QStringLiteral("SELECT * FROM signatures WHERE account_id = ? AND default_new = 1 LIMIT 1");
    if (const auto r = db_.queryOne(sql, {accountId}))
        return SignatureItem::fromRow(*r);
    return std::nullopt;
}

// Inserts when item.id is empty, otherwise updates that row, and writes a new id back into the
// caller's item. The old defaults must be cleared before the row is written, or the clearing would
// also wipe the flag just saved.
qint64 AppDb::saveSignature(SignatureItem &item)
{
    return runInTransaction([&] {
        // At most one default of each kind per account.
        if (item.defaultNew)
            db_.run(QStringLiteral("UPDATE signatures SET default_new = 0 WHERE account_id = ?"), {item.accountId});
        if (item.defaultReply)
            db_.run(QStringLiteral("UPDATE signatures SET default_reply = 0 WHERE account_id = ?"), {item.accountId});
        // The order must match the placeholders of both statements below; the update appends the
        // id as the ninth value, for its WHERE clause.
        const QVariantList values{item.accountId, nullable(item.remoteId), item.name, item.html, item.plain,
                                  item.dataJson, int(item.defaultNew), int(item.defaultReply)};
        if (!item.id) {
            db_.run(QStringLiteral("INSERT INTO signatures (account_id, remote_id, name, html, plain, data_json, default_new, "
                                   "default_reply) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                    values);
            item.id = db_.lastInsertId();
        } else {
            db_.run(QStringLiteral("UPDATE signatures SET account_id = ?, remote_id = ?, name = ?, html = ?, plain = ?, "
                                   "data_json = ?, default_new = ?, default_reply = ? WHERE id = ?"),
                    QVariantList(values) << *item.id);
        }
        return *item.id;
    });
}

void AppDb::deleteSignature(qint64 id)
{
    db_.run(QStringLiteral("DELETE FROM signatures WHERE id = ?"), {id});
}

// Takes the list by value, so resetting the ids does not touch the caller's items. With an old id
// left in place, saveSignature would run an UPDATE that matches no row. If several items claim the
// same default, the last one keeps it.
void AppDb::replaceSignatures(qint64 accountId, QList<SignatureItem> items)
{
    runInTransaction([&] {
        db_.run(QStringLiteral("DELETE FROM signatures WHERE account_id = ?"), {accountId});
        for (SignatureItem &item : items) {
            item.id.reset(); // every old row is gone; each item is stored anew
            saveSignature(item);
        }
    });
}

std::optional<QString> AppDb::setting(const QString &key)
{
    // A queued value wins over the table, which may still hold the older one. A queued nullopt
    // stands for a pending deletion and is returned without a database read.
    if (const auto queued = queuedSettings_.constFind(key); queued != queuedSettings_.cend())
        return queued->value;
    const auto r = db_.queryOne(QStringLiteral("SELECT value FROM settings WHERE key = ?"), {key});
    if (!r)
        return std::nullopt;
    return r->text(QStringLiteral("value"));
}

// Writes the table only: nullopt deletes the key, while an empty string is stored as a value. A
// queued entry for the key stays in front of it in setting().
void AppDb::setSetting(const QString &key, const std::optional<QString> &value)
{
    if (!value)
        db_.run(QStringLiteral("DELETE FROM settings WHERE key = ?"), {key});
    else
        db_.run(QStringLiteral("INSERT INTO settings (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
                {key, *value});
}

// Keeps only the newest value per key but counts the writes still outstanding.
void AppDb::settingQueued(const QString &key, const std::optional<QString> &value)
{
    QueuedSetting &queued = queuedSettings_[key];
    queued.value = value;
    ++queued.writes;
}

void AppDb::settingWritten(const QString &key)
{
    const auto queued = queuedSettings_.find(key);
    // The entry goes only with the last outstanding write. With writes at 2, the first call leaves
    // 1 and setting() still returns the newest queued value; the second reaches 0 and reads go
    // back to the table. An unknown key is ignored.
    if (queued != queuedSettings_.end() && --queued->writes <= 0)
        queuedSettings_.erase(queued);
}
