// Schema creation and the step-by-step migration to the current schema version.
#include "store/app_db.h"

#include <QRegularExpression>

namespace {

const char *const kCreateV1 = R"SQL(
CREATE TABLE IF NOT EXISTS accounts (
  id INTEGER PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  display_name TEXT NOT NULL,
  username TEXT NOT NULL,
  imap_host TEXT NOT NULL,
  imap_port INTEGER NOT NULL,
  imap_security TEXT NOT NULL,
  smtp_host TEXT NOT NULL,
  smtp_port INTEGER NOT NULL,
  smtp_security TEXT NOT NULL,
  color INTEGER NOT NULL,
  signature TEXT NOT NULL DEFAULT '',
  last_sync_at INTEGER,
  last_error TEXT,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS folders (
  id INTEGER PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  path TEXT NOT NULL,
  name TEXT NOT NULL,
  role TEXT NOT NULL,
  uid_validity INTEGER,
  last_uid INTEGER NOT NULL DEFAULT 0,
  unread INTEGER NOT NULL DEFAULT 0,
  total INTEGER NOT NULL DEFAULT 0,
  UNIQUE(account_id, path)
);
CREATE TABLE IF NOT EXISTS mails (
  id INTEGER PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  folder_id INTEGER NOT NULL REFERENCES folders(id) ON DELETE CASCADE,
  uid INTEGER NOT NULL,
  message_id TEXT,
  in_reply_to TEXT,
  from_name TEXT,
  from_email TEXT,
  to_list TEXT,
  cc_list TEXT,
  subject TEXT,
  date INTEGER NOT NULL,
  snippet TEXT,
  body_text TEXT,
  body_html TEXT,
  has_body INTEGER NOT NULL DEFAULT 0,
  size INTEGER NOT NULL DEFAULT 0,
  has_attachments INTEGER NOT NULL DEFAULT 0,
  is_seen INTEGER NOT NULL DEFAULT 0,
  is_flagged INTEGER NOT NULL DEFAULT 0,
  is_answered INTEGER NOT NULL DEFAULT 0,
  is_bulk INTEGER NOT NULL DEFAULT 0,
  category TEXT NOT NULL DEFAULT 'unknown',
  important INTEGER NOT NULL DEFAULT 0,
  needs_reply INTEGER NOT NULL DEFAULT 0,
  ai_reason TEXT,
  ai_summary TEXT,
  classified_by TEXT NOT NULL DEFAULT '',
  classified_at INTEGER,
  UNIQUE(folder_id, uid)
);
CREATE INDEX IF NOT EXISTS mails_date ON mails(date DESC);
CREATE INDEX IF NOT EXISTS mails_folder_date ON mails(folder_id, date DESC);
CREATE INDEX IF NOT EXISTS mails_from ON mails(from_email);
CREATE INDEX IF NOT EXISTS mails_unclassified ON mails(classified_by) WHERE classified_by = '';
CREATE VIRTUAL TABLE IF NOT EXISTS mails_fts USING fts5(
  subject, from_name, from_email, body_text,
  content='mails', content_rowid='id',
  tokenize='unicode61 remove_diacritics 2'
);
CREATE TRIGGER IF NOT EXISTS mails_ai AFTER INSERT ON mails BEGIN
  INSERT INTO mails_fts(rowid, subject, from_name, from_email, body_text)
  VALUES (new.id, new.subject, new.from_name, new.from_email, new.body_text);
END;
CREATE TRIGGER IF NOT EXISTS mails_ad AFTER DELETE ON mails BEGIN
  INSERT INTO mails_fts(mails_fts, rowid, subject, from_name, from_email, body_text)
  VALUES ('delete', old.id, old.subject, old.from_name, old.from_email, old.body_text);
END;
CREATE TRIGGER IF NOT EXISTS mails_au AFTER UPDATE ON mails BEGIN
  INSERT INTO mails_fts(mails_fts, rowid, subject, from_name, from_email, body_text)
  VALUES ('delete', old.id, old.subject, old.from_name, old.from_email, old.body_text);
  INSERT INTO mails_fts(rowid, subject, from_name, from_email, body_text)
  VALUES (new.id, new.subject, new.from_name, new.from_email, new.body_text);
END;
CREATE TABLE IF NOT EXISTS rules (
  id INTEGER PRIMARY KEY,
  pattern TEXT NOT NULL UNIQUE,
  kind TEXT NOT NULL,
  note TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS settings (
  key TEXT PRIMARY KEY,
  value TEXT
);
)SQL";

const char *const kMigrateV2 = R"SQL(
ALTER TABLE accounts ADD COLUMN kind TEXT NOT NULL DEFAULT 'imap';
ALTER TABLE folders ADD COLUMN modseq INTEGER NOT NULL DEFAULT 0;
ALTER TABLE folders ADD COLUMN min_uid INTEGER NOT NULL DEFAULT 0;
ALTER TABLE mails ADD COLUMN attachments TEXT NOT NULL DEFAULT '';
ALTER TABLE mails ADD COLUMN refs TEXT NOT NULL DEFAULT '';
ALTER TABLE mails ADD COLUMN reply_to TEXT NOT NULL DEFAULT '';
CREATE TABLE IF NOT EXISTS contacts (
  id INTEGER PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  remote_id INTEGER,
  name TEXT NOT NULL DEFAULT '',
  email TEXT NOT NULL,
  phone TEXT NOT NULL DEFAULT '',
  mobile TEXT NOT NULL DEFAULT '',
  company TEXT NOT NULL DEFAULT '',
  title TEXT NOT NULL DEFAULT '',
  notes TEXT NOT NULL DEFAULT '',
  favorite INTEGER NOT NULL DEFAULT 0,
  UNIQUE(account_id, email)
);
CREATE TABLE IF NOT EXISTS directory (
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  email TEXT NOT NULL,
  name TEXT NOT NULL DEFAULT '',
  PRIMARY KEY(account_id, email)
);
CREATE TABLE IF NOT EXISTS signatures (
  id INTEGER PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  remote_id INTEGER,
  name TEXT NOT NULL,
  html TEXT NOT NULL DEFAULT '',
  plain TEXT NOT NULL DEFAULT '',
  data_json TEXT NOT NULL DEFAULT '{}',
  default_new INTEGER NOT NULL DEFAULT 0,
  default_reply INTEGER NOT NULL DEFAULT 0
);
)SQL";

const char *const kMigrateV3 = R"SQL(
ALTER TABLE accounts ADD COLUMN auth TEXT NOT NULL DEFAULT 'password';
ALTER TABLE accounts ADD COLUMN provider TEXT NOT NULL DEFAULT '';
)SQL";

const char *const kMigrateV4 = R"SQL(
ALTER TABLE accounts ADD COLUMN enabled INTEGER NOT NULL DEFAULT 1;
ALTER TABLE accounts ADD COLUMN keep_session INTEGER NOT NULL DEFAULT 1;
)SQL";

const char *const kMigrateV5 = R"SQL(
ALTER TABLE accounts ADD COLUMN owner_email TEXT NOT NULL DEFAULT '';
CREATE INDEX IF NOT EXISTS mails_msgid ON mails(message_id);
)SQL";

const char *const kMigrateV6 = R"SQL(
ALTER TABLE mails ADD COLUMN att_text TEXT NOT NULL DEFAULT '';
ALTER TABLE mails ADD COLUMN att_state INTEGER NOT NULL DEFAULT 0;
DROP TRIGGER IF EXISTS mails_ai;
DROP TRIGGER IF EXISTS mails_ad;
DROP TRIGGER IF EXISTS mails_au;
DROP TABLE IF EXISTS mails_fts;
CREATE INDEX IF NOT EXISTS mails_att_pending ON mails(att_state, date) WHERE has_attachments = 1;
)SQL";

// The folded index columns of one mails row, as the triggers and the backfill compute them.
#define TOLVI_HEAD(r) "tolvi_fold(coalesce(" r ".subject, '') || ' ' || coalesce(" r ".from_name, '') || ' ' || " \
    "coalesce(" r ".from_email, '') || ' ' || coalesce(" r ".to_list, '') || ' ' || coalesce(" r ".cc_list, ''))"
#define TOLVI_BODY(r) "tolvi_fold(coalesce(" r ".snippet, '') || ' ' || coalesce(" r ".body_text, ''))"
#define TOLVI_ATT(r) "tolvi_fold(coalesce(" r ".attachments, '') || ' ' || coalesce(" r ".att_text, ''))"
#define TOLVI_INDEX_ROW(r) "INSERT INTO mails_search(rowid, head, body, att) VALUES (" r ".id, " \
    TOLVI_HEAD(r) ", " TOLVI_BODY(r) ", " TOLVI_ATT(r) ");"

const char *const kCreateSearchIndex =
    "CREATE VIRTUAL TABLE IF NOT EXISTS mails_search USING fts5("
    "head, body, att, tokenize='unicode61 remove_diacritics 2');"
    "CREATE TRIGGER IF NOT EXISTS mails_search_ai AFTER INSERT ON mails BEGIN " TOLVI_INDEX_ROW("new") " END;"
    "CREATE TRIGGER IF NOT EXISTS mails_search_ad AFTER DELETE ON mails BEGIN "
    "DELETE FROM mails_search WHERE rowid = old.id; END;"
    "CREATE TRIGGER IF NOT EXISTS mails_search_au AFTER UPDATE OF "
    "subject, from_name, from_email, to_list, cc_list, snippet, body_text, attachments, att_text "
    "ON mails BEGIN DELETE FROM mails_search WHERE rowid = old.id; " TOLVI_INDEX_ROW("new") " END;";

const char *const kFillSearchIndex =
    "INSERT INTO mails_search(rowid, head, body, att) SELECT m.id, "
    TOLVI_HEAD("m") ", " TOLVI_BODY("m") ", " TOLVI_ATT("m") " FROM mails m;";

// Indexes of the read side. They change no table, so they are created at every open of a
// current file (a no-op once they exist) instead of through a schema step. Each serves
// queries that would otherwise read whole rows, whose flags lie behind the bodies:
// - mails_folder_seen: unread and total counts per folder, the inbox and category counts;
// - mails_important, mails_needs_reply, mails_flagged: the lists and counts of those views;
// - mails_category: the lists of the category views, newest first;
// - mails_msgid_account: the archive duplicate rule without reading the live copy's row;
// - mails_sender: frequent senders for address suggestions;
// - mails_subject: conversation candidates matched on the subject alone.
// account_id and message_id ride along so the archive duplicate rule needs no row either.
const char *const kQueryIndexes = R"SQL(
CREATE INDEX IF NOT EXISTS mails_folder_seen ON mails(folder_id, is_seen, category, account_id, message_id);
CREATE INDEX IF NOT EXISTS mails_important ON mails(date DESC, folder_id, is_seen, account_id, message_id) WHERE important = 1;
CREATE INDEX IF NOT EXISTS mails_needs_reply ON mails(date DESC, folder_id, account_id, message_id)
  WHERE needs_reply = 1 AND is_answered = 0;
CREATE INDEX IF NOT EXISTS mails_flagged ON mails(date DESC, folder_id, account_id, message_id) WHERE is_flagged = 1;
CREATE INDEX IF NOT EXISTS mails_category ON mails(category, date DESC, folder_id, account_id, message_id);
CREATE INDEX IF NOT EXISTS mails_msgid_account ON mails(message_id, account_id);
CREATE INDEX IF NOT EXISTS mails_sender ON mails(from_email, from_name);
CREATE INDEX IF NOT EXISTS mails_subject ON mails(subject);
)SQL";

// Archive accounts imported before owner_email existed carry the source mailbox in their name.
void backfillArchiveOwners(Db &db)
{
    static const QRegularExpression archiveName(QStringLiteral("^Outlook arşivi \u00B7 (\\S+@\\S+\\.\\S+)$"));
    const QList<Row> rows = db.query(QStringLiteral("SELECT id, display_name FROM accounts WHERE kind = 'local'"));
    for (const Row &row : rows) {
        const auto match = archiveName.match(row.text(QStringLiteral("display_name")));
        if (match.hasMatch())
            db.run(QStringLiteral("UPDATE accounts SET owner_email = ? WHERE id = ?"),
                   {match.captured(1).toLower(), row.value(QStringLiteral("id"))});
    }
}

void createSearchIndex(Db &db)
{
    db.exec(QString::fromUtf8(kCreateSearchIndex));
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM mails_search")).toLongLong() == 0)
        db.exec(QString::fromUtf8(kFillSearchIndex));
}

} // namespace

void AppDb::runMigrationStep(int version)
{
    switch (version) {
    case 1: db_.exec(QString::fromUtf8(kCreateV1)); break;
    case 2: db_.exec(QString::fromUtf8(kMigrateV2)); break;
    case 3: db_.exec(QString::fromUtf8(kMigrateV3)); break;
    case 4: db_.exec(QString::fromUtf8(kMigrateV4)); break;
    case 5:
        db_.exec(QString::fromUtf8(kMigrateV5));
        backfillArchiveOwners(db_);
        break;
    case 6:
        db_.exec(QString::fromUtf8(kMigrateV6));
        createSearchIndex(db_);
        break;
    }
}

// Each step and its version bump commit together, so an interrupted or failed migration
// resumes at the step that did not finish instead of repeating finished ones.
void AppDb::migrate()
{
    const int current = int(db_.scalar(QStringLiteral("PRAGMA user_version")).toLongLong());
    for (int version = current + 1; version <= kSchemaVersion; ++version) {
        runInTransaction([&] {
            runMigrationStep(version);
            db_.exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
        });
    }
    // A file of a newer release is left as it is.
    if (current <= kSchemaVersion)
        runInTransaction([&] { db_.exec(QString::fromUtf8(kQueryIndexes)); });
}
