// The database file: creation, migration of older files, the fold function, the search
// index triggers, cascades and transactions.
#include "core/fold.h"
#include "core/text_match.h"
#include "store/app_db.h"
#include "support/temp_data_dir.h"

#include <QFile>
#include <QProcess>
#include <QTest>
#include <sqlite3.h>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

// Builds a file as an older release left it: the version-1 schema, then the columns each
// later release added, with data in it.
void buildOldFile(const QString &path, int version)
{
    // A plain Db is used because AppDb would migrate the file at once. The version blocks below
    // are cumulative: version 4 runs those for 2, 3 and 4 on top of this schema.
    Db db(path);
    // The rows are chosen for the checks that follow. Account 2 has an address in mixed case
    // inside its display name and account 3 has none, which tests how owners are read. Its mail
    // shares a Message-ID with mail 1, which makes it an archive copy, and it is already seen.
    // Mail 2 has no Message-ID, name or body, so the migration also meets NULL columns.
    db.exec(QStringLiteral(R"SQL(
CREATE TABLE accounts (id INTEGER PRIMARY KEY, email TEXT NOT NULL UNIQUE, display_name TEXT NOT NULL,
  username TEXT NOT NULL, imap_host TEXT NOT NULL, imap_port INTEGER NOT NULL, imap_security TEXT NOT NULL,
  smtp_host TEXT NOT NULL, smtp_port INTEGER NOT NULL, smtp_security TEXT NOT NULL, color INTEGER NOT NULL,
  signature TEXT NOT NULL DEFAULT '', last_sync_at INTEGER, last_error TEXT, created_at INTEGER NOT NULL);
CREATE TABLE folders (id INTEGER PRIMARY KEY, account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  path TEXT NOT NULL, name TEXT NOT NULL, role TEXT NOT NULL, uid_validity INTEGER,
  last_uid INTEGER NOT NULL DEFAULT 0, unread INTEGER NOT NULL DEFAULT 0, total INTEGER NOT NULL DEFAULT 0,
  UNIQUE(account_id, path));
CREATE TABLE mails (id INTEGER PRIMARY KEY, account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  folder_id INTEGER NOT NULL REFERENCES folders(id) ON DELETE CASCADE, uid INTEGER NOT NULL, message_id TEXT,
  in_reply_to TEXT, from_name TEXT, from_email TEXT, to_list TEXT, cc_list TEXT, subject TEXT,
  date INTEGER NOT NULL, snippet TEXT, body_text TEXT, body_html TEXT, has_body INTEGER NOT NULL DEFAULT 0,
  size INTEGER NOT NULL DEFAULT 0, has_attachments INTEGER NOT NULL DEFAULT 0, is_seen INTEGER NOT NULL DEFAULT 0,
  is_flagged INTEGER NOT NULL DEFAULT 0, is_answered INTEGER NOT NULL DEFAULT 0, is_bulk INTEGER NOT NULL DEFAULT 0,
  category TEXT NOT NULL DEFAULT 'unknown', important INTEGER NOT NULL DEFAULT 0,
  needs_reply INTEGER NOT NULL DEFAULT 0, ai_reason TEXT, ai_summary TEXT,
  classified_by TEXT NOT NULL DEFAULT '', classified_at INTEGER, UNIQUE(folder_id, uid));
CREATE VIRTUAL TABLE mails_fts USING fts5(subject, from_name, from_email, body_text,
  content='mails', content_rowid='id', tokenize='unicode61 remove_diacritics 2');
CREATE TRIGGER mails_ai AFTER INSERT ON mails BEGIN
  INSERT INTO mails_fts(rowid, subject, from_name, from_email, body_text)
  VALUES (new.id, new.subject, new.from_name, new.from_email, new.body_text); END;
CREATE TABLE rules (id INTEGER PRIMARY KEY, pattern TEXT NOT NULL UNIQUE, kind TEXT NOT NULL,
  note TEXT NOT NULL DEFAULT '', created_at INTEGER NOT NULL);
CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT);
INSERT INTO accounts VALUES (1, 'ayse@example.com', 'Ayşe', 'ayse', 'imap.example.com', 993, 'ssl',
  'smtp.example.com', 465, 'ssl', 4278190335, '', NULL, NULL, 1);
INSERT INTO accounts VALUES (2, 'arsiv@local', 'Outlook arşivi · Mehmet.Yilmaz@Example.COM', '', '', 0, 'ssl',
  '', 0, 'ssl', 0, '', NULL, NULL, 1);
INSERT INTO accounts VALUES (3, 'diger@local', 'Başka arşiv', '', '', 0, 'ssl', '', 0, 'ssl', 0, '', NULL, NULL, 1);
INSERT INTO folders (id, account_id, path, name, role) VALUES (1, 1, 'INBOX', 'INBOX', 'inbox');
INSERT INTO folders (id, account_id, path, name, role) VALUES (2, 2, 'Gelen', 'Gelen', 'inbox');
INSERT INTO mails (account_id, folder_id, uid, message_id, subject, from_name, from_email, date, body_text)
  VALUES (1, 1, 1, '<m1@example.com>', 'İSTANBUL toplantısı', 'Çağrı Öğüt', 'cagri@example.com', 10, 'Gündem ektedir');
INSERT INTO mails (account_id, folder_id, uid, subject, from_email, date) VALUES (1, 1, 2, 'Fatura', 'b@example.com', 20);
INSERT INTO mails (account_id, folder_id, uid, message_id, subject, from_name, from_email, date, is_seen)
  VALUES (2, 2, 1, '<m1@example.com>', 'İSTANBUL toplantısı', 'Çağrı Öğüt', 'cagri@example.com', 10, 1);
INSERT INTO settings VALUES ('ui.density', 'compact');
)SQL"));
    // Accounts 2 and 3 become archives here. Only the mail "Fatura" has uid 2, so exactly one mail
    // gets an attachment name, and "att:teklif" must match once.
    if (version >= 2)
        db.exec(QStringLiteral(
            "ALTER TABLE accounts ADD COLUMN kind TEXT NOT NULL DEFAULT 'imap';"
            "UPDATE accounts SET kind = 'local' WHERE id IN (2, 3);"
            "ALTER TABLE folders ADD COLUMN modseq INTEGER NOT NULL DEFAULT 0;"
            "ALTER TABLE folders ADD COLUMN min_uid INTEGER NOT NULL DEFAULT 0;"
            "ALTER TABLE mails ADD COLUMN attachments TEXT NOT NULL DEFAULT '';"
            "ALTER TABLE mails ADD COLUMN refs TEXT NOT NULL DEFAULT '';"
            "ALTER TABLE mails ADD COLUMN reply_to TEXT NOT NULL DEFAULT '';"
            "UPDATE mails SET attachments = '[{\"filename\":\"teklif.pdf\"}]' WHERE uid = 2;"
            "CREATE TABLE contacts (id INTEGER PRIMARY KEY, account_id INTEGER NOT NULL, remote_id INTEGER,"
            " name TEXT NOT NULL DEFAULT '', email TEXT NOT NULL, phone TEXT NOT NULL DEFAULT '',"
            " mobile TEXT NOT NULL DEFAULT '', company TEXT NOT NULL DEFAULT '', title TEXT NOT NULL DEFAULT '',"
            " notes TEXT NOT NULL DEFAULT '', favorite INTEGER NOT NULL DEFAULT 0, UNIQUE(account_id, email));"
            "CREATE TABLE directory (account_id INTEGER NOT NULL, email TEXT NOT NULL,"
            " name TEXT NOT NULL DEFAULT '', PRIMARY KEY(account_id, email));"
            "CREATE TABLE signatures (id INTEGER PRIMARY KEY, account_id INTEGER NOT NULL, remote_id INTEGER,"
            " name TEXT NOT NULL, html TEXT NOT NULL DEFAULT '', plain TEXT NOT NULL DEFAULT '',"
            " data_json TEXT NOT NULL DEFAULT '{}', default_new INTEGER NOT NULL DEFAULT 0,"
            " default_reply INTEGER NOT NULL DEFAULT 0);"));
    // Existing accounts take the column defaults, since no UPDATE follows.
    if (version >= 3)
        db.exec(QStringLiteral("ALTER TABLE accounts ADD COLUMN auth TEXT NOT NULL DEFAULT 'password';"
                               "ALTER TABLE accounts ADD COLUMN provider TEXT NOT NULL DEFAULT '';"));
    if (version >= 4)
        db.exec(QStringLiteral("ALTER TABLE accounts ADD COLUMN enabled INTEGER NOT NULL DEFAULT 1;"
                               "ALTER TABLE accounts ADD COLUMN keep_session INTEGER NOT NULL DEFAULT 1;"));
    // The owner set here differs from the address in the display name. A migration that read the
    // owner again would replace it, and the test would notice.
    if (version >= 5)
        db.exec(QStringLiteral("ALTER TABLE accounts ADD COLUMN owner_email TEXT NOT NULL DEFAULT '';"
                               "UPDATE accounts SET owner_email = 'eski@example.com' WHERE id = 2;"
                               "CREATE INDEX mails_msgid ON mails(message_id);"));
    if (version >= 6) {
        // As the last release left it: the search index, and some of the query indexes it made
        // at every open.
        db.registerTextFunction("tolvi_fold", &foldUtf8);
        // The old trigger goes together with the table it writes to; left behind, it would make
        // every later insert into mails fail. COALESCE is needed because joining a NULL name with
        // || would make the whole head NULL. The triggers made here fold only the subject, so they
        // differ from those a current file has.
        db.exec(QStringLiteral(
            "ALTER TABLE mails ADD COLUMN att_text TEXT NOT NULL DEFAULT '';"
            "ALTER TABLE mails ADD COLUMN att_state INTEGER NOT NULL DEFAULT 0;"
            "DROP TRIGGER mails_ai; DROP TABLE mails_fts;"
            "CREATE INDEX mails_att_pending ON mails(att_state, date) WHERE has_attachments = 1;"
            "CREATE VIRTUAL TABLE mails_search USING fts5(head, body, att, tokenize='unicode61 remove_diacritics 2');"
            "INSERT INTO mails_search(rowid, head, body, att) SELECT id, tolvi_fold(COALESCE(subject, '') || ' ' || "
            "COALESCE(from_name, '') || ' ' || COALESCE(from_email, '')), tolvi_fold(COALESCE(body_text, '')), "
            "tolvi_fold(attachments) FROM mails;"
            "CREATE TRIGGER mails_search_ai AFTER INSERT ON mails BEGIN INSERT INTO mails_search(rowid, head) "
            "VALUES (new.id, tolvi_fold(new.subject)); END;"
            "CREATE TRIGGER mails_search_ad AFTER DELETE ON mails BEGIN DELETE FROM mails_search WHERE rowid = old.id; END;"
            "CREATE TRIGGER mails_search_au AFTER UPDATE OF subject ON mails BEGIN DELETE FROM mails_search "
            "WHERE rowid = old.id; INSERT INTO mails_search(rowid, head) VALUES (new.id, tolvi_fold(new.subject)); END;"
            "CREATE INDEX mails_sender ON mails(from_email, from_name);"
            "CREATE INDEX mails_folder_seen ON mails(folder_id, is_seen, category, account_id, message_id);"));
    }
    db.exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

// While it lives, every connection opened is refused the drop of the mails table (SQLite's
// authorizer, installed on each new connection): the one step that makes mails again fails
// there, after it has copied the rows, and its transaction rolls back.
class MailsDropRefused {
public:
    // SQLite takes the entry point as a function without parameters and calls it with the three
    // that install declares, hence the cast. The registration holds for the whole process and
    // affects connections opened from now on.
    MailsDropRefused() { sqlite3_auto_extension(reinterpret_cast<void (*)()>(&install)); }
    // Stops the installation on new connections only; one opened while the object lived keeps its
    // authorizer until it closes.
    ~MailsDropRefused() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&install)); }
    // Registration is by function, not by object, so the destructor of a copy would end the
    // refusal while the first object was still alive.
    MailsDropRefused(const MailsDropRefused &) = delete;
    MailsDropRefused &operator=(const MailsDropRefused &) = delete;

private:
    // Runs once for each connection as it opens. Anything but SQLITE_OK would make the opening
    // itself fail.
    static int install(sqlite3 *db, char **, const sqlite3_api_routines *)
    {
        sqlite3_set_authorizer(db, &judge, nullptr);
        return SQLITE_OK;
    }
    // SQLite asks this while it compiles a statement, so the refused DROP TABLE fails before it
    // runs. The name is NULL for some actions and is tested before strcmp. Dropping another table,
    // such as mails_fts, is allowed, so the earlier steps can finish.
    static int judge(void *, int action, const char *name, const char *, const char *, const char *)
    {
        return action == SQLITE_DROP_TABLE && name && std::strcmp(name, "mails") == 0 ? SQLITE_DENY : SQLITE_OK;
    }
};

// The file of version 6 at path brought up to version 13 by the migration's own steps: the
// step after them, which makes mails again, is interrupted, so mails keeps the columns in the
// order the steps up to 13 made them.
void migrateUpTo13(const QString &path)
{
    const MailsDropRefused refused;
    // The failure is the expected way out. The version read below is 13 only if the earlier steps
    // were committed before the last one began.
    QVERIFY_THROWS_EXCEPTION(SqliteError, AppDb::openAt(path));
    Db db(path);
    // A failed check returns from this helper alone; the calling test is marked as failed but
    // carries on.
    QCOMPARE(db.scalar(QStringLiteral("PRAGMA user_version")).toLongLong(), 13);
}

// A file as release 12 left it: the one of version 6 brought up to 13, with the indexes that
// version 13 drops and those it keeps.
void buildFileOfVersion12(const QString &path)
{
    // The file goes from 6 up to 13 and is then marked 12 by hand, so the next opening runs step
    // 13 again on a file that has the indexes it drops.
    buildOldFile(path, 6);
    migrateUpTo13(path);
    Db db(path);
    // IF NOT EXISTS stands on the two indexes that may have survived the migration. The other two
    // are created plainly, which fails if step 13 has not already dropped them.
    db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS mails_from ON mails(from_email);"
                           "CREATE INDEX IF NOT EXISTS mails_msgid ON mails(message_id);"
                           "CREATE INDEX mails_sender ON mails(from_email, from_name);"
                           "CREATE INDEX mails_folder_seen ON mails(folder_id, is_seen, category, account_id, message_id);"
                           "PRAGMA user_version = 12;"));
}

// Compared as a whole with the result of names(), which sorts by name, so a new trigger must be
// entered at its sorted place.
const QStringList kTriggers{QStringLiteral("accounts_archive_copy_au"), QStringLiteral("mail_counts_ad"),
                            QStringLiteral("mail_counts_ai"), QStringLiteral("mail_counts_au"),
                            QStringLiteral("mail_date_blocks_ai"), QStringLiteral("mail_date_blocks_au"),
                            QStringLiteral("mail_refs_ad"), QStringLiteral("mail_refs_ai"), QStringLiteral("mail_refs_au"),
                            QStringLiteral("mail_senders_au"), QStringLiteral("mails_archive_copy_ad"),
                            QStringLiteral("mails_archive_copy_ai"), QStringLiteral("mails_archive_copy_au"),
                            QStringLiteral("mails_search_ad"), QStringLiteral("mails_search_ai"),
                            QStringLiteral("mails_search_au"), QStringLiteral("mails_thread_key_ai"),
                            QStringLiteral("mails_thread_key_au")};

// For "index" the list includes the automatic ones SQLite makes for unique constraints, and for
// "table" the shadow tables of mails_search. That is why several tests ask whether a name is
// contained and do not compare the full list.
QStringList names(Db &db, const char *type)
{
    QStringList out;
    for (const Row &r : db.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = ? ORDER BY name"),
                                 {QString::fromLatin1(type)}))
        out << r.text(QStringLiteral("name"));
    return out;
}

// A NULL or a text that is no number is read as 0, so an expected 0 cannot tell these from a real
// zero.
qint64 count(AppDb &db, const QString &sql, const QVariantList &params = {})
{
    return db.db().scalar(sql, params).toLongLong();
}

// The query goes to FTS5 as it is, without the program's folding, so callers must write words
// already folded, such as "istanbul" or "cagri".
qint64 matches(AppDb &db, const QString &ftsQuery)
{
    return count(db, QStringLiteral("SELECT COUNT(*) FROM mails_search WHERE mails_search MATCH ?"), {ftsQuery});
}

// Uses fixed ids, account 1, folder 1 and mail 7, which the tests name directly, so it can run
// once per database. The mail has a snippet but no body_text, and its insertion fires the triggers
// of the store.
void insertAccountFolderMail(AppDb &db)
{
    db.db().exec(QStringLiteral(
        "INSERT INTO accounts (id, email, display_name, username, imap_host, imap_port, imap_security,"
        " smtp_host, smtp_port, smtp_security, color, created_at) VALUES"
        " (1, 'a@example.com', 'A', 'a', 'h', 993, 'ssl', 'h', 465, 'ssl', 0, 0);"
        "INSERT INTO folders (id, account_id, path, name, role) VALUES (1, 1, 'INBOX', 'INBOX', 'inbox');"
        "INSERT INTO mails (id, account_id, folder_id, uid, subject, from_name, date, snippet)"
        " VALUES (7, 1, 1, 1, 'Sipariş IŞIK', 'Ümit', 5, 'ön izleme');"));
}

// A type of its own lets the transaction tests tell the exception they throw from an error of the
// database.
struct Boom : std::runtime_error {
    Boom() : std::runtime_error("boom") {}
};

// The default VFS with its sleep watched, installed as the default while it lives. SQLite's busy
// handler sleeps through the VFS between attempts at a lock, so the first sleep shows that a
// connection has met a held lock and is waiting for it.
class SleepWatch {
public:
    SleepWatch()
    {
        // A null name asks for the current default VFS.
        base_ = sqlite3_vfs_find(nullptr);
        // The copy brings along the sizes and limits SQLite needs, and every function pointer that
        // is not replaced below.
        vfs_ = *base_;
        // The system-call members came with version 3 of the structure; announcing 2 keeps SQLite
        // from using them, while the 64-bit clock of version 2 remains.
        vfs_.iVersion = 2; // no system-call overrides
        vfs_.zName = "tolvi_sleep_watch";
        // The callbacks are lambdas without captures, as C function pointers require, so this
        // pointer is their only way to the watch. The default VFS may keep its own data in the
        // same member, which is why the calls below are passed base_ and not the copy.
        vfs_.pAppData = this;
        // Every call the default VFS answers with its own object, not this copy.
        vfs_.xOpen = [](sqlite3_vfs *v, sqlite3_filename name, sqlite3_file *file, int flags, int *out) {
            return self(v)->base_->xOpen(self(v)->base_, name, file, flags, out);
        };
        vfs_.xDelete = [](sqlite3_vfs *v, const char *name, int syncDir) {
            return self(v)->base_->xDelete(self(v)->base_, name, syncDir);
        };
        vfs_.xAccess = [](sqlite3_vfs *v, const char *name, int flags, int *out) {
            return self(v)->base_->xAccess(self(v)->base_, name, flags, out);
        };
        vfs_.xFullPathname = [](sqlite3_vfs *v, const char *name, int size, char *out) {
            return self(v)->base_->xFullPathname(self(v)->base_, name, size, out);
        };
        // Counts first and sleeps afterwards, so a thread in awaitSleep can release the lock while
        // the connection is still asleep. The mutex is let go before the notification and is not
        // held during the sleep, which would block sleeps() and reset().
        vfs_.xSleep = [](sqlite3_vfs *v, int microseconds) {
            SleepWatch *watch = self(v);
            {
                const std::lock_guard lock(watch->mutex_);
                ++watch->sleeps_;
            }
            watch->slept_.notify_all();
            return watch->base_->xSleep(watch->base_, microseconds);
        };
        // The second argument makes it the default. Connections that are already open keep the VFS
        // they were opened with.
        sqlite3_vfs_register(&vfs_, 1);
    }
    // The old default is restored before the copy is withdrawn. Connections opened through the
    // copy hold a pointer to vfs_, so they must be closed first; the tests declare the watch ahead
    // of them for that reason.
    ~SleepWatch()
    {
        sqlite3_vfs_register(base_, 1);
        sqlite3_vfs_unregister(&vfs_);
    }
    // SQLite holds the address of vfs_, and pAppData holds that of the watch, so a copy would
    // still lead back to the first object.
    SleepWatch(const SleepWatch &) = delete;
    SleepWatch &operator=(const SleepWatch &) = delete;

    // Forgets the sleeps of the set-up, so that later counts belong to the step under test. It
    // leaves stopped_ alone.
    void reset()
    {
        const std::lock_guard lock(mutex_);
        sleeps_ = 0;
    }
    int sleeps()
    {
        const std::lock_guard lock(mutex_);
        return sleeps_;
    }
    // Blocks until a connection sleeps in its busy handler or stopWaiting() is called.
    void awaitSleep()
    {
        std::unique_lock lock(mutex_);
        // The predicate is checked before waiting, so a sleep that happened before this call is
        // not missed.
        slept_.wait(lock, [this] { return sleeps_ > 0 || stopped_; });
    }
    void stopWaiting()
    {
        {
            // Set under the mutex; otherwise the change could fall between the waiter's check and
            // its wait, and the notification would be lost.
            const std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        slept_.notify_all();
    }

private:
    static SleepWatch *self(sqlite3_vfs *v) { return static_cast<SleepWatch *>(v->pAppData); }

    // Belongs to SQLite and is not freed here.
    sqlite3_vfs *base_ = nullptr;
    // Registered by address, so it must stay in place from the constructor to the destructor.
    sqlite3_vfs vfs_{};
    std::mutex mutex_;
    std::condition_variable slept_;
    // This counter and the flag below are shared between the connection's thread and the waiting
    // one, and are touched only under mutex_.
    int sleeps_ = 0;
    bool stopped_ = false;
};

} // namespace

// Tests the database file through AppDb, and through plain Db or sqlite3 connections where a file
// must be prepared or inspected without migrating it. Each test that needs a file makes its own
// TempDataDir before the connection, so the connection closes first. AppDb::open() uses
// tolvi_mail.db in that directory, while openAt() takes a path.
class TestAppDb : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void newFileHasCurrentSchema()
    {
        TempDataDir dir;
        auto db = AppDb::open();
        QCOMPARE(count(*db, QStringLiteral("PRAGMA user_version")), AppDb::kSchemaVersion);
        const QStringList tables = names(db->db(), "table");
        for (const char *t : {"accounts", "folders", "mails", "rules", "settings", "contacts", "directory", "signatures",
                              "mails_search", "mail_counts", "mail_senders", "search_terms"})
            QVERIFY2(tables.contains(QString::fromLatin1(t)), t);
        QVERIFY(!tables.contains(QStringLiteral("mails_fts")));
        // An exact comparison, unlike those for tables and indexes: a surplus trigger fails as
        // well as a missing one.
        QCOMPARE(names(db->db(), "trigger"), kTriggers);
        for (const char *i : {"mails_date", "mails_folder_date", "mails_from", "mails_unclassified", "mails_msgid", "mails_att_pending",
                              "mails_msgid_account", "mails_subject"})
            QVERIFY2(names(db->db(), "index").contains(QString::fromLatin1(i)), i);
        QCOMPARE(db->db().scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
        // SQLite keeps this setting per connection and not in the file, so each opening has to
        // switch it on.
        QCOMPARE(count(*db, QStringLiteral("PRAGMA foreign_keys")), 1);

        const QString file = dir.file(QStringLiteral("tolvi_mail.db"));
        namespace fs = std::filesystem;
        // Checked while the connection is open, because closing the last one normally removes the
        // -wal and -shm files. All three must be readable and writable by the owner alone, mode
        // 0600, since the log holds mail content too.
        for (const QString &p : {file, file + QStringLiteral("-wal"), file + QStringLiteral("-shm")})
            QCOMPARE(fs::status(p.toStdString()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    }

    void migratesOlderFiles_data()
    {
        QTest::addColumn<int>("version");
        // These versions come straight from buildOldFile; 12 and 13 are reached by running part of
        // the migration itself.
        for (int v = 1; v <= 6; ++v)
            QTest::addRow("v%d", v) << v;
        QTest::addRow("v12") << 12;
        QTest::addRow("v13") << 13;
    }

    void migratesOlderFiles()
    {
        QFETCH(int, version);
        TempDataDir dir;
        const QString path = dir.file(QStringLiteral("old.db"));
        if (version == 12) {
            buildFileOfVersion12(path);
        } else if (version == 13) {
            buildOldFile(path, 6);
            migrateUpTo13(path);
        } else {
            buildOldFile(path, version);
        }
        // The whole migration happens in this call; everything after it inspects the result.
        auto db = AppDb::openAt(path);

        QCOMPARE(count(*db, QStringLiteral("PRAGMA user_version")), AppDb::kSchemaVersion);
        QVERIFY(!names(db->db(), "table").contains(QStringLiteral("mails_fts")));
        QCOMPARE(names(db->db(), "trigger"), kTriggers);
        // The indexes that no statement reads are gone, those that serve the lists are there.
        const QStringList indexes = names(db->db(), "index");
        // Files of version 6 and 12 contain these two, so for them the check shows a real removal.
        for (const char *i : {"mails_sender", "mails_folder_seen"})
            QVERIFY2(!indexes.contains(QString::fromLatin1(i)), i);
        QVERIFY(indexes.contains(QStringLiteral("mails_msgid_account")));
        if (version == 12) // the ones of the file's layout stay
            for (const char *i : {"mails_from", "mails_msgid"})
                QVERIFY2(indexes.contains(QString::fromLatin1(i)), i);
        // Data survives and the new columns read their defaults.
        QCOMPARE(count(*db, QStringLiteral("SELECT COUNT(*) FROM mails")), 3);
        QCOMPARE(db->db().scalar(QStringLiteral("SELECT value FROM settings WHERE key = 'ui.density'")).toString(), QStringLiteral("compact"));
        QCOMPARE(count(*db, QStringLiteral("SELECT COUNT(*) FROM mails WHERE att_state = 0 AND att_text = ''")), 3);
        // Both columns default to 1, so their sum is 2.
        QCOMPARE(count(*db, QStringLiteral("SELECT enabled + keep_session FROM accounts WHERE id = 1")), 2);

        // The search index is built from the existing rows, folded.
        QCOMPARE(count(*db, QStringLiteral("SELECT COUNT(*) FROM mails_search")), 3);
        // Mail 1 and its archive copy have the same subject and sender, so each head word is found
        // twice. Only mail 1 has a body, hence the single "gundem".
        QCOMPARE(matches(*db, QStringLiteral("head:istanbul")), 2);
        QCOMPARE(matches(*db, QStringLiteral("head:cagri")), 2);
        QCOMPARE(matches(*db, QStringLiteral("body:gundem")), 1);
        // The conversation keys of the existing rows: Message-IDs and the subject index.
        QCOMPARE(count(*db, QStringLiteral("SELECT COUNT(*) FROM mail_refs WHERE ref = 'm1@example.com' AND kind = 0")), 2);
        // INDEXED BY makes the statement fail if the index is missing or cannot serve it. The key
        // is lowered but not folded: "İSTANBUL" becomes "istanbul", while "toplantısı" keeps its
        // dotless letters.
        QCOMPARE(count(*db, QStringLiteral("SELECT COUNT(*) FROM mails INDEXED BY mails_thread_key WHERE thread_key = ?"),
                       {QStringLiteral("istanbul toplantısı")}),
                 2);
        // Version 1 has no attachments column, so there is nothing to find in such a file.
        if (version >= 2)
            QCOMPARE(matches(*db, QStringLiteral("att:teklif")), 1);
        // The index's words make the vocabulary of the searches.
        QCOMPARE(count(*db, QStringLiteral("SELECT COUNT(*) FROM search_terms WHERE term IN ('istanbul', 'cagri', 'gundem')")), 3);
        // The typed "gün" is folded and matched as the beginning of a word, which finds "Gündem"
        // in the body of mail 1.
        QCOMPARE(db->listMails(QStringLiteral("gün")).size(), 1);

        // Archive owners are read from the display name only when the column is new.
        const QString owner = db->db().scalar(QStringLiteral("SELECT owner_email FROM accounts WHERE id = 2")).toString();
        if (version < 2)
            QCOMPARE(owner, QString()); // kind was not yet 'local'
        else if (version < 5)
            QCOMPARE(owner, QStringLiteral("mehmet.yilmaz@example.com"));
        else
            QCOMPARE(owner, QStringLiteral("eski@example.com"));
        // Account 3 is an archive without an address in its name, and account 1 is not an archive,
        // so both owners stay empty.
        QCOMPARE(db->db().scalar(QStringLiteral("SELECT owner_email FROM accounts WHERE id = 3")).toString(), QString());
        QCOMPARE(db->db().scalar(QStringLiteral("SELECT owner_email FROM accounts WHERE id = 1")).toString(), QString());

        // The kept counts are filled: the archive's mail is a copy of the live one once the
        // archive is an archive (kind 'local' came with version 2).
        QCOMPARE(count(*db, QStringLiteral("SELECT archive_copy FROM mails WHERE account_id = 2")), version >= 2 ? 1 : 0);
        // Each of the three mails is counted once, whichever groups they fall into.
        QCOMPARE(count(*db, QStringLiteral("SELECT SUM(n) FROM mail_counts")), 3);
        QCOMPARE(count(*db, QStringLiteral("SELECT SUM(n) FROM mail_counts WHERE archive_copy = 1")), version >= 2 ? 1 : 0);
        // The mail and its copy share one row, whose key is the lowered name, giving ":2". Two
        // rows would show as a list with a comma.
        QCOMPARE(db->db().scalar(QStringLiteral("SELECT group_concat(name_key || ':' || n) FROM mail_senders "
                                                "WHERE email_key = 'cagri@example.com'")).toString(),
                 lowerForMatch(QStringLiteral("Çağrı Öğüt")) + QStringLiteral(":2"));
        // The unread inbox mails are 1 and 2; the archive's mail was inserted with is_seen = 1.
        // The result is therefore 2 for every version, whether or not that mail is marked as a
        // copy.
        QCOMPARE(db->viewCounts().value(SmartView::inbox), 2);
        // The old file left folders.unread at its default of 0, so the 2 must have been worked
        // out. An empty list makes value(0) return a default folder, which fails the check without
        // a crash.
        QCOMPARE(db->folders(1).value(0).unread, 2);
    }

    // Version 14 makes mails again with the long texts behind the columns a list reads. Every
    // mail keeps each of its values and its id, every index and trigger comes back as it was,
    // and a step interrupted after its copy leaves the file of version 13 as it was.
    void rebuildOfMailsKeepsEveryMail()
    {
        TempDataDir dir;
        const QString path = dir.file(QStringLiteral("v13.db"));
        buildOldFile(path, 6);
        {
            // A long mail (its bodies on overflow pages) and one whose folder is gone, as a tool
            // with foreign keys off can leave: both are kept as they are.
            Db raw(path);
            // The search triggers of the version 6 file call tolvi_fold on insertion, so this
            // connection needs the function too.
            raw.registerTextFunction("tolvi_fold", &foldUtf8);
            raw.run(QStringLiteral("INSERT INTO mails (account_id, folder_id, uid, subject, date, body_text, body_html, "
                                   "attachments, att_text, refs, is_flagged, category) "
                                   "VALUES (1, 1, 3, 'Uzun', 30, ?, ?, '[{\"filename\":\"ek.pdf\"}]', 'ek metni', "
                                   "'<a@x> <b@x>', 1, 'customer')"),
                    {QString(20000, u'g'), QStringLiteral("<p>") + QString(30000, u'h') + QStringLiteral("</p>")});
            // The explicit id 40 leaves a gap after 1 to 4, so a copy that numbered the rows anew
            // would be noticed.
            raw.exec(QStringLiteral("INSERT INTO mails (id, account_id, folder_id, uid, subject, date) "
                                    "VALUES (40, 1, 99, 1, 'Sahipsiz', 40)"));
        }
        migrateUpTo13(path);

        // Lists the names by position, because the order of the columns is what this step changes.
        const auto columns = [](Db &db) {
            QStringList out;
            for (const Row &r : db.query(QStringLiteral("SELECT name FROM pragma_table_info('mails') ORDER BY cid")))
                out << r.text(QStringLiteral("name"));
            return out;
        };
        // What a column is, by name: its type, NOT NULL, default and key; and the table's
        // foreign keys and unique constraint.
        const auto definition = [](Db &db) {
            QStringList out;
            // A missing default is written as "-", since joining a NULL would turn the whole line
            // into NULL. Origin "u" selects the indexes that come from UNIQUE constraints and
            // leaves out those made by CREATE INDEX.
            for (const char *sql : {"SELECT name || ' ' || type || ' ' || \"notnull\" || ' ' || coalesce(dflt_value, '-') "
                                    "|| ' ' || pk FROM pragma_table_info('mails')",
                                    "SELECT \"from\" || ' ' || \"table\" || ' ' || \"to\" || ' ' || on_delete "
                                    "FROM pragma_foreign_key_list('mails')",
                                    "SELECT l.\"unique\" || ' ' || group_concat(i.name) FROM pragma_index_list('mails') l, "
                                    "pragma_index_info(l.name) i WHERE l.origin = 'u' GROUP BY l.name"})
                for (const Row &r : db.query(QString::fromLatin1(sql)))
                    out << r.values().first().toString();
            // Sorted so that a definition compares equal when only the positions of the columns
            // differ.
            out.sort();
            return out;
        };
        // Takes in the SQL text, so an index or trigger made again with another definition is
        // noticed. Automatic indexes have no SQL, hence the coalesce.
        const auto objects = [](Db &db) {
            QStringList out;
            for (const Row &r : db.query(QStringLiteral("SELECT type || ' ' || name || ' ' || tbl_name || ' ' || "
                                                        "coalesce(sql, '') AS o FROM sqlite_schema "
                                                        "WHERE type IN ('index', 'trigger') ORDER BY type, name")))
                out << r.text(QStringLiteral("o"));
            return out;
        };
        // Each row is a map keyed by column name, so rows can be compared before and after the
        // columns change places.
        const auto mails = [](Db &db) {
            QList<QVariantMap> out;
            for (const Row &r : db.query(QStringLiteral("SELECT * FROM mails ORDER BY id"))) {
                QVariantMap row;
                for (const QString &name : r.columns())
                    row.insert(name, r.value(name));
                out << row;
            }
            return out;
        };

        QStringList columnsBefore;
        QStringList definitionBefore;
        QStringList objectsBefore;
        QStringList tablesBefore;
        QList<QVariantMap> mailsBefore;
        qint64 indexRows = 0;
        {
            Db raw(path);
            columnsBefore = columns(raw);
            // Confirms that the file still has the old layout, with a long text ahead of a short
            // column. Otherwise the rebuild would have nothing to move and the test would show
            // nothing.
            QVERIFY(columnsBefore.indexOf(QStringLiteral("body_html")) < columnsBefore.indexOf(QStringLiteral("is_seen")));
            definitionBefore = definition(raw);
            objectsBefore = objects(raw);
            tablesBefore = names(raw, "table");
            mailsBefore = mails(raw);
            indexRows = raw.scalar(QStringLiteral("SELECT COUNT(*) FROM mails_search")).toLongLong();
        }
        // Three mails from buildOldFile and the two added above.
        QCOMPARE(mailsBefore.size(), 5);

        // Interrupted once more: nothing of it stays.
        {
            const MailsDropRefused refused;
            QVERIFY_THROWS_EXCEPTION(SqliteError, AppDb::openAt(path));
        }
        {
            Db raw(path);
            QCOMPARE(raw.scalar(QStringLiteral("PRAGMA user_version")).toLongLong(), 13);
            // The step's rollback journal gave the file back to the log.
            QCOMPARE(raw.scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
            QCOMPARE(columns(raw), columnsBefore);
            QCOMPARE(objects(raw), objectsBefore);
            QCOMPARE(mails(raw), mailsBefore);
            // A copy of mails left over from the interrupted step would appear as an extra table.
            QCOMPARE(names(raw, "table"), tablesBefore);
        }

        auto db = AppDb::openAt(path);
        QCOMPARE(count(*db, QStringLiteral("PRAGMA user_version")), AppDb::kSchemaVersion);
        // Foreign keys and the synchronous level are read again because the rebuild must leave the
        // connection with its normal settings; 1 means NORMAL.
        QCOMPARE(count(*db, QStringLiteral("PRAGMA foreign_keys")), 1);
        QCOMPARE(db->db().scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
        QCOMPARE(count(*db, QStringLiteral("PRAGMA synchronous")), 1);
        // This check does not look at foreign keys, so the mail with the missing folder does not
        // disturb it.
        QCOMPARE(db->db().scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        const QStringList after = columns(db->db());
        // As sets the names must agree; only the order may change, and the next check pins the
        // long texts to the end.
        QCOMPARE(QSet<QString>(after.begin(), after.end()), QSet<QString>(columnsBefore.begin(), columnsBefore.end()));
        QCOMPARE(after.mid(after.size() - 4), (QStringList{QStringLiteral("attachments"), QStringLiteral("att_text"),
                                                           QStringLiteral("body_text"), QStringLiteral("body_html")}));
        QCOMPARE(definition(db->db()), definitionBefore);
        QCOMPARE(objects(db->db()), objectsBefore);
        QCOMPARE(names(db->db(), "table"), tablesBefore);
        QCOMPARE(mails(db->db()), mailsBefore);
        QCOMPARE(count(*db, QStringLiteral("SELECT COUNT(*) FROM mails_search")), indexRows);

        // The triggers made again keep the index, the counts and the keys in step, and the
        // foreign keys cascade again.
        db->db().exec(QStringLiteral("INSERT INTO mails (account_id, folder_id, uid, subject, date, body_text) "
                                     "VALUES (1, 1, 9, 'Yeni sipariş', 50, 'teslim günü')"));
        QCOMPARE(db->listMails(QStringLiteral("teslim")).value(0).subject, QStringLiteral("Yeni sipariş"));
        // Mails 1, 2, "Uzun" and the new one. The archive's mail is seen, and the mail in folder
        // 99 has no inbox to belong to.
        QCOMPARE(db->viewCounts().value(SmartView::inbox), 4);
        QCOMPARE(db->viewCounts().value(SmartView::flagged), 1);
        // "Ynt:" is a reply prefix that the thread key leaves out, so this mail now shares its key
        // with "Uzun".
        db->db().exec(QStringLiteral("UPDATE mails SET subject = 'Ynt: Uzun' WHERE uid = 9"));
        QCOMPARE(count(*db, QStringLiteral("SELECT COUNT(*) FROM mails WHERE thread_key = tolvi_thread_key('Uzun')")), 2);
        // This also removes mail 40: its folder is missing, but it refers to account 1.
        db->db().run(QStringLiteral("DELETE FROM accounts WHERE id = 1"));
        QCOMPARE(count(*db, QStringLiteral("SELECT COUNT(*) FROM mails WHERE account_id = 1")), 0);
    }

    void failedStepCanBeRetried()
    {
        TempDataDir dir;
        const QString path = dir.file(QStringLiteral("v4.db"));
        buildOldFile(path, 4);
        {
            Db raw(path);
            // The step from version 4 adds owner_email and then fills it with an UPDATE on
            // accounts. The trigger aborts that UPDATE, so the step fails after the table has
            // already been altered.
            raw.exec(QStringLiteral("CREATE TRIGGER block BEFORE UPDATE ON accounts BEGIN SELECT RAISE(ABORT, 'blocked'); END;"));
        }
        QVERIFY_THROWS_EXCEPTION(SqliteError, AppDb::openAt(path));
        {
            Db raw(path);
            QCOMPARE(raw.scalar(QStringLiteral("PRAGMA user_version")).toLongLong(), 4);
            // The added column must be rolled back together with the failed UPDATE. If it stayed
            // while the version was still 4, the retry would try to add it a second time.
            QCOMPARE(raw.scalar(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('accounts') WHERE name = 'owner_email'")).toLongLong(), 0);
            raw.exec(QStringLiteral("DROP TRIGGER block"));
        }
        auto db = AppDb::openAt(path);
        QCOMPARE(count(*db, QStringLiteral("PRAGMA user_version")), AppDb::kSchemaVersion);
        QCOMPARE(db->db().scalar(QStringLiteral("SELECT owner_email FROM accounts WHERE id = 2")).toString(), QStringLiteral("mehmet.yilmaz@example.com"));
    }

    void currentAndNewerFilesAreLeftAlone()
    {
        TempDataDir dir;
        const QString path = dir.file(QStringLiteral("tolvi_mail.db"));
        {
            auto db = AppDb::openAt(path);
            insertAccountFolderMail(*db);
            // Empties the index as a mark: a rebuild at the next opening would bring the row of
            // mail 7 back.
            db->db().exec(QStringLiteral("DELETE FROM mails_search"));
        }
        auto db = AppDb::openAt(path);
        QCOMPARE(count(*db, QStringLiteral("SELECT COUNT(*) FROM mails_search")), 0); // no rebuild of a current file

        const QString newer = dir.file(QStringLiteral("newer.db"));
        {
            Db raw(newer);
            // The file has a version one above the current one and nothing else, so any table
            // found later would have been made by openAt.
            raw.exec(QStringLiteral("PRAGMA user_version = %1").arg(AppDb::kSchemaVersion + 1));
        }
        auto later = AppDb::openAt(newer);
        QCOMPARE(count(*later, QStringLiteral("PRAGMA user_version")), AppDb::kSchemaVersion + 1);
        QVERIFY(names(later->db(), "table").isEmpty());
    }

    // A window starts while another connection writes: opening a current file takes no write
    // lock, so it neither waits nor fails. Only an index found missing is made again.
    void openingCurrentFileWritesNothing()
    {
        TempDataDir dir;
        SleepWatch watch; // before the connections: they take the default VFS when they open
        const QString path = dir.file(QStringLiteral("tolvi_mail.db"));
        // Creates the file and closes it, so the opening measured below meets a file that is
        // already current.
        AppDb::openAt(path).reset();
        sqlite3 *raw = nullptr;
        QCOMPARE(sqlite3_open(path.toUtf8().constData(), &raw), SQLITE_OK);
        // BEGIN IMMEDIATE takes the write lock at once, and it is held, with the row uncommitted,
        // until the COMMIT below.
        QCOMPARE(sqlite3_exec(raw, "BEGIN IMMEDIATE; INSERT INTO settings VALUES ('k', 'v')", nullptr, nullptr, nullptr), SQLITE_OK);
        watch.reset();
        auto db = AppDb::openAt(path);
        // A connection that had met the lock would have slept in its busy handler.
        QCOMPARE(watch.sleeps(), 0);
        // In WAL mode a reader sees the last committed state, so the other connection's row is not
        // visible yet.
        QCOMPARE(count(*db, QStringLiteral("SELECT COUNT(*) FROM settings")), 0);
        // Dropping the index leaves user_version as it is, so the next opening must find the gap
        // by looking at the indexes and not at the version.
        QCOMPARE(sqlite3_exec(raw, "COMMIT; DROP INDEX mails_subject", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
        db.reset();

        db = AppDb::openAt(path);
        QVERIFY(names(db->db(), "index").contains(QStringLiteral("mails_subject")));
    }

    void foldsTurkishText_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("folded");
        QTest::newRow("dotted capital") << QStringLiteral("İSTANBUL") << QStringLiteral("istanbul");
        QTest::newRow("dotless capital") << QStringLiteral("IŞIK") << QStringLiteral("isik");
        QTest::newRow("marks") << QStringLiteral("Çağrı Öğüt") << QStringLiteral("cagri ogut");
        QTest::newRow("circumflex") << QStringLiteral("Kâğıt Îmar Ûmumi") << QStringLiteral("kagit imar umumi");
        QTest::newRow("combining dot") << QStringLiteral("i\u0307") << QStringLiteral("i");
        QTest::newRow("capital I with combining dot") << QStringLiteral("I\u0307") << QStringLiteral("i");
        // Only the marks of the Turkish letters are removed. "É" is lowered but keeps its accent,
        // and "ß" is not spelled out.
        QTest::newRow("other letters kept") << QStringLiteral("Straße ÉTÉ") << QStringLiteral("straße été");
        // The emoji is a surrogate pair in UTF-16 and four bytes in UTF-8; it must pass through
        // both forms of the fold unbroken.
        QTest::newRow("outside the BMP") << QStringLiteral("a\U0001F600B") << QStringLiteral("a\U0001F600b");
        // A string of length one, so a fold that stopped at the terminator would return an empty
        // text.
        QTest::newRow("NUL kept") << QString(QChar(0)) << QString(QChar(0));
    }

    void foldsTurkishText()
    {
        QFETCH(QString, input);
        QFETCH(QString, folded);
        // If the two sides folded differently, a word in the index could not be found by the same
        // word typed into a search.
        QCOMPARE(AppDb::foldText(input), folded);
        // The SQL function folds UTF-8 directly and must agree with the query side.
        QCOMPARE(QString::fromStdString(foldUtf8(input.toStdString())), folded);
    }

    void utf8FoldCopiesMalformedBytes()
    {
        // Three malformed forms: a lead byte followed by "(", the byte FF, which UTF-8 does not
        // use, and a three-byte sequence cut off at the end. They are copied unchanged, while the
        // "A" and "Z" around them are still lowered.
        QCOMPARE(foldUtf8("A\xC3(\xFFZ\xE2\x82"), std::string("a\xC3(\xFFz\xE2\x82"));
        // Each two-byte letter becomes one ASCII byte, so the result can be shorter than the
        // input.
        QCOMPARE(foldUtf8("\xC4\xB0\xC5\x9E"), std::string("is")); // İŞ
    }

    void foldIsCallableFromSql()
    {
        TempDataDir dir;
        auto db = AppDb::open();
        QCOMPARE(db->db().scalar(QStringLiteral("SELECT tolvi_fold('ÇELİK')")).toString(), QStringLiteral("celik"));
        // NULL does not raise an error, and the number 42 is taken as its text. A null and an
        // empty QString compare equal here.
        QCOMPARE(db->db().scalar(QStringLiteral("SELECT tolvi_fold(NULL)")).toString(), QString());
        QCOMPARE(db->db().scalar(QStringLiteral("SELECT tolvi_fold(42)")).toString(), QStringLiteral("42"));
        // The function takes one argument, so SQLite rejects a call with two.
        QVERIFY_THROWS_EXCEPTION(SqliteError, db->db().scalar(QStringLiteral("SELECT tolvi_fold('a', 'b')")));
    }

    // The file's own checks need none of the program's functions: the sqlite3 shell checks and
    // vacuums a store the program made, and one that moved over from the subject key indexed
    // through the program's function.
    void outsideToolsCheckTheStore()
    {
        TempDataDir dir;
        const QString path = dir.file(QStringLiteral("tolvi_mail.db"));
        // Runs the sqlite3 program, which must be on the PATH, as a separate process without the
        // program's functions. Error output is merged in, so an expected empty text also means
        // that nothing was reported. If the program cannot be started the result is empty, which
        // fails the first comparison with "ok".
        const auto shell = [&path](const QString &sql) {
            QProcess sqlite;
            sqlite.setProcessChannelMode(QProcess::MergedChannels);
            sqlite.start(QStringLiteral("sqlite3"), {path, sql});
            sqlite.waitForFinished(60000);
            return QString::fromUtf8(sqlite.readAll()).trimmed();
        };
        // The comparison with '' keeps two empty keys from counting as a match. INDEXED BY makes
        // the query depend on the index being there.
        const auto keyed = [](AppDb &db) {
            return count(db, QStringLiteral("SELECT COUNT(*) FROM mails INDEXED BY mails_thread_key "
                                            "WHERE thread_key = tolvi_thread_key('Sipariş IŞIK') AND thread_key <> ''"));
        };
        {
            // The block closes the store before the shell opens the file.
            auto db = AppDb::open();
            insertAccountFolderMail(*db);
            QCOMPARE(keyed(*db), 1);
        }
        QCOMPARE(shell(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
        // VACUUM prints nothing when it succeeds.
        QCOMPARE(shell(QStringLiteral("VACUUM")), QString());
        // (The shell's .recover of Debian's sqlite3 3.40 fails on any file, a plain one too.)

        {
            auto db = AppDb::open();
            // Takes the file back to version 11. The index and the triggers go first, because
            // SQLite refuses to drop a column that they still use. The new index computes its key
            // through the program's function.
            db->db().exec(QStringLiteral("DROP INDEX mails_thread_key; DROP TRIGGER mails_thread_key_ai; DROP TRIGGER mails_thread_key_au;"
                                         "ALTER TABLE mails DROP COLUMN thread_key;"
                                         "CREATE INDEX mails_thread_key ON mails(tolvi_thread_key(subject)); PRAGMA user_version = 11"));
        }
        // Shows that the file really is in the older state: the shell does not know the function,
        // and its message names it.
        QVERIFY(shell(QStringLiteral("PRAGMA integrity_check")).contains(QStringLiteral("tolvi_thread_key")));
        {
            auto db = AppDb::open();
            QCOMPARE(count(*db, QStringLiteral("PRAGMA user_version")), AppDb::kSchemaVersion);
            QCOMPARE(keyed(*db), 1);
            // Checks the update trigger made by the migration: the stored key follows the new
            // subject, without its "Ynt:" prefix.
            db->db().exec(QStringLiteral("UPDATE mails SET subject = 'Ynt: Teslim tarihi' WHERE id = 7"));
            QCOMPARE(count(*db, QStringLiteral("SELECT COUNT(*) FROM mails WHERE thread_key = tolvi_thread_key('Teslim tarihi') "
                                               "AND thread_key <> ''")),
                     1);
        }
        QCOMPARE(shell(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    }

    void triggersKeepIndexInStep()
    {
        TempDataDir dir;
        auto db = AppDb::open();
        insertAccountFolderMail(*db);
        // FTS5 joins the three terms with AND, so one row must contain all of them, folded, from
        // both the subject and the sender's name.
        QCOMPARE(matches(*db, QStringLiteral("head:siparis head:isik head:umit")), 1);
        QCOMPARE(matches(*db, QStringLiteral("body:onizleme")), 0);
        // The mail has no body_text, so the body column holds its snippet. "ön izleme" is indexed
        // as two words, which is why "izleme" is found and "onizleme" is not.
        QCOMPARE(matches(*db, QStringLiteral("body:izleme")), 1);

        // A flag update must not rewrite the index row: mark the row and see the mark stay.
        db->db().exec(QStringLiteral("UPDATE mails_search SET head = 'isaret' WHERE rowid = 7"));
        // None of these columns is part of the indexed text. Rewriting the row on every change of
        // a flag would cost a full tokenizing of the mail.
        db->db().exec(QStringLiteral("UPDATE mails SET is_seen = 1, is_flagged = 1, category = 'customer', folder_id = 1 WHERE id = 7"));
        QCOMPARE(db->db().scalar(QStringLiteral("SELECT head FROM mails_search WHERE rowid = 7")).toString(), QStringLiteral("isaret"));

        db->db().exec(QStringLiteral("UPDATE mails SET subject = 'Yeni Konu' WHERE id = 7"));
        QCOMPARE(matches(*db, QStringLiteral("head:konu")), 1);
        // The row was replaced and not added to, so the mark is gone as well.
        QCOMPARE(matches(*db, QStringLiteral("isaret")), 0);

        db->db().exec(QStringLiteral("UPDATE mails SET att_text = 'Sözleşme metni' WHERE id = 7"));
        QCOMPARE(matches(*db, QStringLiteral("att:sozlesme")), 1);

        db->db().exec(QStringLiteral("DELETE FROM mails WHERE id = 7"));
        QCOMPARE(count(*db, QStringLiteral("SELECT COUNT(*) FROM mails_search")), 0);
    }

    void deletingAccountCascades()
    {
        TempDataDir dir;
        auto db = AppDb::open();
        insertAccountFolderMail(*db);
        // One row in each table that belongs to the account, so the zero counts below are not true
        // from the start.
        db->db().exec(QStringLiteral(
            "INSERT INTO contacts (account_id, email) VALUES (1, 'x@example.com');"
            "INSERT INTO directory (account_id, email) VALUES (1, 'y@example.com');"
            "INSERT INTO signatures (account_id, name) VALUES (1, 'İmza');"));
        db->db().run(QStringLiteral("DELETE FROM accounts WHERE id = 1"));
        // The virtual table mails_search can have no foreign key. It is emptied by the delete
        // trigger on mails, which SQLite also fires for rows removed by a cascade.
        for (const char *t : {"folders", "mails", "mails_search", "contacts", "directory", "signatures"})
            QVERIFY2(count(*db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromLatin1(t))) == 0, t);
    }

    void transactionsRollBackAndNest()
    {
        TempDataDir dir;
        auto db = AppDb::open();
        const auto put = [&](const char *key) {
            db->db().run(QStringLiteral("INSERT INTO settings (key, value) VALUES (?, '1')"), {QString::fromLatin1(key)});
        };
        // The exception must come out unchanged after the rollback, and the connection must not be
        // left inside a transaction.
        QVERIFY_THROWS_EXCEPTION(Boom, db->runInTransaction([&] { put("a"); throw Boom(); }));
        QCOMPARE(count(*db, QStringLiteral("SELECT COUNT(*) FROM settings")), 0);
        QVERIFY(!db->db().inTransaction());

        // An inner failure undoes only the inner work; the outer transaction goes on.
        const int result = db->runInTransaction([&] {
            put("outer");
            try {
                // The inner call throws after its insert. Catching the exception inside the outer
                // function is what lets the outer work continue.
                db->runInTransaction([&] { put("inner"); throw Boom(); });
            } catch (const Boom &) {
            }
            // A nested call must still work after another one has been undone.
            db->runInTransaction([&] { put("second"); });
            // The value returned by the function is passed through runInTransaction.
            return 3;
        });
        QCOMPARE(result, 3);
        // The rows left are "outer" and "second".
        QCOMPARE(count(*db, QStringLiteral("SELECT COUNT(*) FROM settings")), 2);
        QCOMPARE(count(*db, QStringLiteral("SELECT COUNT(*) FROM settings WHERE key = 'inner'")), 0);
    }

    void writersOfTwoConnectionsWait()
    {
        TempDataDir dir;
        SleepWatch watch; // before the connections: they take the default VFS when they open
        auto first = AppDb::open();
        auto second = AppDb::open();
        // A write lock held by one connection makes the other wait (busy timeout), not fail
        // at once; the lock is released once the second one is seen waiting for it.
        sqlite3 *raw = nullptr;
        QCOMPARE(sqlite3_open(dir.file(QStringLiteral("tolvi_mail.db")).toUtf8().constData(), &raw), SQLITE_OK);
        // Takes the write lock without changing anything, so the other writer has only the lock to
        // wait for.
        QCOMPARE(sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        watch.reset();
        // The thread releases the lock only after a sleep has been seen, so the test depends on no
        // fixed delay. The main thread leaves raw alone until the join.
        std::thread release([raw, &watch] {
            watch.awaitSleep();
            sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
        });
        QString failure;
        // Caught here because an exception that left the function would destroy a thread that had
        // not been joined, which ends the program.
        try {
            second->runInTransaction([&] {
                second->db().run(QStringLiteral("INSERT INTO settings (key, value) VALUES ('k', 'v')"));
            });
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
        watch.stopWaiting(); // a writer that failed at once never sleeps
        // Joined before the checks, since a failed QVERIFY returns from the function at once, and
        // before raw is closed, since the thread still uses it.
        release.join();
        sqlite3_close(raw);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // Without this check the test would also pass if the writer had never met the lock.
        QVERIFY(watch.sleeps() > 0);
        QCOMPARE(first->db().scalar(QStringLiteral("SELECT value FROM settings WHERE key = 'k'")).toString(), QStringLiteral("v"));
        first.reset();
        second.reset();
    }
};

QTEST_GUILESS_MAIN(TestAppDb)
#include "test_app_db.moc"
