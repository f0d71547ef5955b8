// Folders and their sync state.
#include "store/app_db.h"

#include <stdexcept>

// Keeps one row per account and path, with the position the sync has reached in that folder. A
// sync registers its folders through upsertFolder, which returns the stored position, and writes
// progress back with one of the two state setters. An existing folder keeps its id and counters
// and only takes the new name and role. The DO UPDATE is also what makes RETURNING yield a row for
// a known folder; DO NOTHING would yield none, and the result is read unchecked.
FolderKey AppDb::upsertFolder(qint64 accountId, const QString &path, const QString &name, FolderRole role)
{
    const Row r = *db_.queryOne(QStringLiteral(
        "INSERT INTO folders (account_id, path, name, role) VALUES (?, ?, ?, ?) "
        "ON CONFLICT(account_id, path) DO UPDATE SET name = excluded.name, role = excluded.role "
        "RETURNING id, last_uid, uid_validity"),
        {accountId, path, name, enumName(role)});
    return FolderKey{r.integer(QStringLiteral("id")), r.integer(QStringLiteral("last_uid")),
                     r.optionalInteger(QStringLiteral("uid_validity"))};
}

// The set must be the complete folder list of the account: an empty set removes all of its
// folders. The transaction makes the removal all or nothing.
void AppDb::removeFoldersNotIn(qint64 accountId, const QSet<QString> &paths)
{
    runInTransaction([&] {
        for (const Row &r : db_.query(QStringLiteral("SELECT id, path FROM folders WHERE account_id = ?"), {accountId})) {
            if (!paths.contains(r.text(QStringLiteral("path"))))
                db_.run(QStringLiteral("DELETE FROM folders WHERE id = ?"), {r.value(QStringLiteral("id"))});
        }
    });
}

FolderState AppDb::folderState(qint64 folderId)
{
    const auto r = db_.queryOne(QStringLiteral("SELECT last_uid, min_uid, modseq, uid_validity FROM folders WHERE id = ?"), {folderId});
    // A missing folder is an error here, while the look-ups by role and path return an empty
    // optional.
    if (!r)
        throw std::out_of_range("folder not found");
    return FolderState{r->integer(QStringLiteral("last_uid")), r->integer(QStringLiteral("min_uid")),
                       r->integer(QStringLiteral("modseq")), r->optionalInteger(QStringLiteral("uid_validity"))};
}

// Leaves modseq and min_uid as stored; saveFolderState writes all four values.
void AppDb::setFolderSyncState(qint64 folderId, qint64 lastUid, std::optional<qint64> uidValidity)
{
    db_.run(QStringLiteral("UPDATE folders SET uid_validity = ?, last_uid = ? WHERE id = ?"), {nullable(uidValidity), lastUid, folderId});
}

void AppDb::saveFolderState(qint64 folderId, std::optional<qint64> uidValidity, qint64 lastUid, qint64 modseq, qint64 minUid)
{
    db_.run(QStringLiteral("UPDATE folders SET uid_validity = ?, last_uid = ?, modseq = ?, min_uid = ? WHERE id = ?"),
            {nullable(uidValidity), lastUid, modseq, minUid, folderId});
}

std::optional<qint64> AppDb::folderIdByRole(qint64 accountId, FolderRole role)
{
    return db_.optionalInteger(QStringLiteral("SELECT id FROM folders WHERE account_id = ? AND role = ? LIMIT 1"), {accountId, enumName(role)});
}

std::optional<qint64> AppDb::folderIdByPath(qint64 accountId, const QString &path)
{
    return db_.optionalInteger(QStringLiteral("SELECT id FROM folders WHERE account_id = ? AND path = ?"), {accountId, path});
}

// Removes only the mails. The folder row keeps its last_uid and other counters, which have to be
// set separately.
void AppDb::clearFolder(qint64 folderId)
{
    db_.run(QStringLiteral("DELETE FROM mails WHERE folder_id = ?"), {folderId});
}

// Computed from the mails present, not read from the folder's min_uid column.
std::optional<qint64> AppDb::minUid(qint64 folderId)
{
    return db_.optionalInteger(QStringLiteral("SELECT MIN(uid) FROM mails WHERE folder_id = ?"), {folderId});
}
