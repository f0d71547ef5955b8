// Schema creation and the step-by-step migration to the current schema version.
#include "store/app_db.h"

#include <optional>
#include <QRegularExpression>

namespace {

constexpr int kRebuildMailsVersion = 14;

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

// Indexes of the read side, part of the schema since version 7 (files of version 6 got them at
// every open). Each serves queries that would otherwise read whole rows, whose flags lie
// behind the bodies:
// - mails_important, mails_needs_reply, mails_flagged: the lists of those views;
// - mails_category: the lists of the category views, newest first;
// - mails_msgid_account: the archive duplicate rule without reading the live copy's row;
// - mails_subject: conversation candidates matched on the subject alone.
// account_id and message_id ride along so the archive duplicate rule needs no row either.
const char *const kQueryIndexNames[] = {"mails_important", "mails_needs_reply", "mails_flagged", "mails_category",
                                        "mails_msgid_account", "mails_subject"};
const char *const kQueryIndexes = R"SQL(
CREATE INDEX IF NOT EXISTS mails_important ON mails(date DESC, folder_id, is_seen, account_id, message_id) WHERE important = 1;
CREATE INDEX IF NOT EXISTS mails_needs_reply ON mails(date DESC, folder_id, account_id, message_id)
  WHERE needs_reply = 1 AND is_answered = 0;
CREATE INDEX IF NOT EXISTS mails_flagged ON mails(date DESC, folder_id, account_id, message_id) WHERE is_flagged = 1;
CREATE INDEX IF NOT EXISTS mails_category ON mails(category, date DESC, folder_id, account_id, message_id);
CREATE INDEX IF NOT EXISTS mails_msgid_account ON mails(message_id, account_id);
CREATE INDEX IF NOT EXISTS mails_subject ON mails(subject);
)SQL";

// Two more that version 7 made for its fills of mail_counts (mails_folder_seen) and
// mail_senders (mails_sender); version 13 drops them again.
const char *const kFillIndexes = R"SQL(
CREATE INDEX IF NOT EXISTS mails_folder_seen ON mails(folder_id, is_seen, category, account_id, message_id);
CREATE INDEX IF NOT EXISTS mails_sender ON mails(from_email, from_name);
)SQL";

// Version 7: the counts of the sidebar and the frequent senders are kept up to date by
// triggers instead of being counted over every mail on each reload.
//
// mails.archive_copy is 1 for an archive account's mail whose Message-ID a live account also
// holds (the archive duplicate rule of the smart views). It is kept by triggers: a new live
// mail marks the archive's mails of its Message-ID, the last live copy's deletion unmarks
// them, an account whose kind changes has its mails' Message-IDs looked at again.
//
// mail_counts holds, per folder, the number of mails of each combination of the flags the
// counts ask for. Triggers add and remove one per mail change; both are upserts, so the
// nested changes of archive_copy may run before or after the change that caused them (a count
// may be -1 for a moment), and a combination whose count reaches 0 is removed, after an
// addition too.
//
// mail_senders holds the number of mails of each (address, name) pair with both lowered for
// matching, so suggestions look at the distinct senders only.
#define TOLVI_IS_LOCAL(account) "(SELECT kind FROM accounts WHERE id = " account ") = 'local'"
#define TOLVI_LIVE_COPY_EXISTS(msgid) "EXISTS (SELECT 1 FROM mails d JOIN accounts da ON da.id = d.account_id " \
    "WHERE d.message_id = " msgid " AND da.kind <> 'local')"
// archive_copy as it should be for the row r.
#define TOLVI_ARCHIVE_COPY(r) "(CASE WHEN COALESCE(" r ".message_id, '') <> '' AND " TOLVI_IS_LOCAL(r ".account_id") \
    " AND " TOLVI_LIVE_COPY_EXISTS(r ".message_id") " THEN 1 ELSE 0 END)"
#define TOLVI_COUNT_KEY(r) r ".folder_id, " r ".category, " r ".important = 1, " r ".needs_reply = 1 AND " r \
    ".is_answered = 0, " r ".is_seen = 0, " r ".is_flagged = 1, " r ".archive_copy"
#define TOLVI_COUNT_ADD(r, delta) "INSERT INTO mail_counts VALUES (" TOLVI_COUNT_KEY(r) ", " delta ") " \
    "ON CONFLICT DO UPDATE SET n = n + excluded.n; "
#define TOLVI_COUNT_DROP_EMPTY(r) "DELETE FROM mail_counts WHERE (folder_id, category, important, awaiting, unread, " \
    "flagged, archive_copy) = (" TOLVI_COUNT_KEY(r) ") AND n = 0; "
#define TOLVI_SENDER_ADD(r) "INSERT INTO mail_senders VALUES (COALESCE(" r ".from_email, ''), COALESCE(" r \
    ".from_name, ''), tolvi_lower(" r ".from_email), tolvi_lower(" r ".from_name), 1) " \
    "ON CONFLICT DO UPDATE SET n = n + 1; "
#define TOLVI_SENDER_REMOVE(r) "UPDATE mail_senders SET n = n - 1 WHERE from_email = COALESCE(" r ".from_email, '') " \
    "AND from_name = COALESCE(" r ".from_name, ''); DELETE FROM mail_senders WHERE from_email = COALESCE(" r \
    ".from_email, '') AND from_name = COALESCE(" r ".from_name, '') AND n <= 0; "

const char *const kMigrateV7 =
    "ALTER TABLE mails ADD COLUMN archive_copy INTEGER NOT NULL DEFAULT 0;"
    "CREATE TABLE mail_counts (folder_id INTEGER NOT NULL, category TEXT NOT NULL, important INTEGER NOT NULL, "
    "awaiting INTEGER NOT NULL, unread INTEGER NOT NULL, flagged INTEGER NOT NULL, archive_copy INTEGER NOT NULL, "
    "n INTEGER NOT NULL, "
    "PRIMARY KEY (folder_id, category, important, awaiting, unread, flagged, archive_copy)) WITHOUT ROWID;"
    "CREATE TABLE mail_senders (from_email TEXT NOT NULL, from_name TEXT NOT NULL, email_key TEXT NOT NULL, "
    "name_key TEXT NOT NULL, n INTEGER NOT NULL, PRIMARY KEY (from_email, from_name)) WITHOUT ROWID;"
    // The first fill reads the indexes only: the mails whose flags a partial index holds,
    // then the folder, category, account and Message-ID of every mail.
    "UPDATE mails SET archive_copy = 1 WHERE account_id IN (SELECT id FROM accounts WHERE kind = 'local') "
    "AND COALESCE(message_id, '') <> '' AND " TOLVI_LIVE_COPY_EXISTS("mails.message_id") ";"
    "INSERT INTO mail_counts SELECT m.folder_id, m.category, "
    "m.id IN (SELECT id FROM mails WHERE important = 1), "
    "m.id IN (SELECT id FROM mails WHERE needs_reply = 1 AND is_answered = 0), m.is_seen = 0, "
    "m.id IN (SELECT id FROM mails WHERE is_flagged = 1), "
    TOLVI_ARCHIVE_COPY("m") ", COUNT(*) FROM mails m INDEXED BY mails_folder_seen GROUP BY 1, 2, 3, 4, 5, 6, 7;"
    "INSERT INTO mail_senders SELECT COALESCE(from_email, ''), COALESCE(from_name, ''), tolvi_lower(from_email), "
    "tolvi_lower(from_name), COUNT(*) FROM mails INDEXED BY mails_sender GROUP BY 1, 2;"
    "CREATE TRIGGER mail_counts_ai AFTER INSERT ON mails BEGIN " TOLVI_COUNT_ADD("new", "1") TOLVI_COUNT_DROP_EMPTY("new")
    TOLVI_SENDER_ADD("new") "END;"
    "CREATE TRIGGER mail_counts_ad AFTER DELETE ON mails BEGIN " TOLVI_COUNT_ADD("old", "-1")
    TOLVI_COUNT_DROP_EMPTY("old") TOLVI_SENDER_REMOVE("old") "END;"
    "CREATE TRIGGER mail_counts_au AFTER UPDATE OF folder_id, category, important, needs_reply, is_answered, "
    "is_seen, is_flagged, archive_copy ON mails WHEN old.folder_id IS NOT new.folder_id "
    "OR old.category IS NOT new.category OR (old.important = 1) IS NOT (new.important = 1) "
    "OR (old.needs_reply = 1 AND old.is_answered = 0) IS NOT (new.needs_reply = 1 AND new.is_answered = 0) "
    "OR (old.is_seen = 0) IS NOT (new.is_seen = 0) OR (old.is_flagged = 1) IS NOT (new.is_flagged = 1) "
    "OR old.archive_copy IS NOT new.archive_copy BEGIN " TOLVI_COUNT_ADD("old", "-1") TOLVI_COUNT_DROP_EMPTY("old")
    TOLVI_COUNT_ADD("new", "1") TOLVI_COUNT_DROP_EMPTY("new") "END;"
    "CREATE TRIGGER mail_senders_au AFTER UPDATE OF from_email, from_name ON mails "
    "WHEN old.from_email IS NOT new.from_email OR old.from_name IS NOT new.from_name BEGIN "
    TOLVI_SENDER_REMOVE("old") TOLVI_SENDER_ADD("new") "END;"
    // A new archive mail that a live account holds already is a copy; a new live mail makes
    // the archive's mails of its Message-ID copies.
    "CREATE TRIGGER mails_archive_copy_ai AFTER INSERT ON mails WHEN COALESCE(new.message_id, '') <> '' "
    "AND EXISTS (SELECT 1 FROM accounts WHERE kind = 'local') BEGIN "
    "UPDATE mails SET archive_copy = 1 WHERE id = new.id AND " TOLVI_IS_LOCAL("new.account_id")
    " AND " TOLVI_LIVE_COPY_EXISTS("new.message_id") "; "
    "UPDATE mails SET archive_copy = 1 WHERE message_id = new.message_id AND archive_copy = 0 "
    "AND account_id IN (SELECT id FROM accounts WHERE kind = 'local') AND NOT " TOLVI_IS_LOCAL("new.account_id") "; END;"
    // The deletion of the last live copy (its account's too) frees the archive's mails.
    "CREATE TRIGGER mails_archive_copy_ad AFTER DELETE ON mails WHEN COALESCE(old.message_id, '') <> '' "
    "AND old.archive_copy = 0 BEGIN "
    "UPDATE mails SET archive_copy = 0 WHERE message_id = old.message_id AND archive_copy = 1 "
    "AND NOT " TOLVI_LIVE_COPY_EXISTS("old.message_id") "; END;"
    // No operation changes a mail's Message-ID or account, nor an account's kind; should one,
    // the mails of the Message-IDs concerned are looked at again.
    "CREATE TRIGGER mails_archive_copy_au AFTER UPDATE OF message_id, account_id ON mails "
    "WHEN old.message_id IS NOT new.message_id OR old.account_id IS NOT new.account_id BEGIN "
    "UPDATE mails SET archive_copy = " TOLVI_ARCHIVE_COPY("mails") " WHERE (id = new.id OR message_id IN "
    "(old.message_id, new.message_id)) AND archive_copy IS NOT " TOLVI_ARCHIVE_COPY("mails") "; END;"
    "CREATE TRIGGER accounts_archive_copy_au AFTER UPDATE OF kind ON accounts WHEN old.kind IS NOT new.kind BEGIN "
    "UPDATE mails SET archive_copy = " TOLVI_ARCHIVE_COPY("mails") " WHERE message_id IN (SELECT message_id FROM "
    "mails WHERE account_id = new.id AND COALESCE(message_id, '') <> '') AND archive_copy IS NOT "
    TOLVI_ARCHIVE_COPY("mails") "; END;";

// The conversation's keys (store/thread_keys.h): the normalised subject in an index of its
// own, and each mail's Message-ID (kind 0) and References entries (kind 1) in mail_refs, so
// the conversation of a mail is found by lookups instead of a search of every subject.
#define TOLVI_REFS_ADD(r) "INSERT OR IGNORE INTO mail_refs SELECT tolvi_message_key(" r ".message_id), 0, " r ".id " \
    "WHERE tolvi_message_key(" r ".message_id) <> ''; " \
    "INSERT OR IGNORE INTO mail_refs SELECT value, 1, " r ".id FROM json_each(tolvi_reference_keys(" r ".refs)); "
#define TOLVI_REFS_REMOVE(r) "DELETE FROM mail_refs WHERE ref = tolvi_message_key(" r ".message_id) AND kind = 0 " \
    "AND mail_id = " r ".id; DELETE FROM mail_refs WHERE kind = 1 AND mail_id = " r ".id AND ref IN " \
    "(SELECT value FROM json_each(tolvi_reference_keys(" r ".refs))); "

const char *const kMigrateV8 =
    "CREATE INDEX mails_thread_key ON mails(tolvi_thread_key(subject));"
    "CREATE TABLE mail_refs (ref TEXT NOT NULL, kind INTEGER NOT NULL, mail_id INTEGER NOT NULL, "
    "PRIMARY KEY (ref, kind, mail_id)) WITHOUT ROWID;"
    "INSERT OR IGNORE INTO mail_refs SELECT tolvi_message_key(message_id), 0, id FROM mails INDEXED BY mails_msgid "
    "WHERE message_id <> '' AND tolvi_message_key(message_id) <> '';"
    "INSERT OR IGNORE INTO mail_refs SELECT j.value, 1, m.id FROM mails m, json_each(tolvi_reference_keys(m.refs)) j "
    "WHERE m.refs <> '';"
    "CREATE TRIGGER mail_refs_ai AFTER INSERT ON mails BEGIN " TOLVI_REFS_ADD("new") "END;"
    "CREATE TRIGGER mail_refs_ad AFTER DELETE ON mails BEGIN " TOLVI_REFS_REMOVE("old") "END;"
    "CREATE TRIGGER mail_refs_au AFTER UPDATE OF message_id, refs ON mails "
    "WHEN old.message_id IS NOT new.message_id OR old.refs IS NOT new.refs BEGIN "
    TOLVI_REFS_REMOVE("old") TOLVI_REFS_ADD("new") "END;";

// The vocabulary of the search index (store/search_terms.h): the index triggers drain the
// words the connection's tokenizer noted into search_terms in the same statement. A store of
// an earlier version gets the words its index holds.
#define TOLVI_DRAIN_TERMS "INSERT OR IGNORE INTO search_terms SELECT value FROM json_each(tolvi_new_terms());"

const char *const kMigrateV9 =
    "CREATE TABLE search_terms (term TEXT PRIMARY KEY) WITHOUT ROWID;"
    "CREATE VIRTUAL TABLE temp.tolvi_index_words USING fts5vocab(main, mails_search, row);"
    "INSERT INTO search_terms SELECT term FROM temp.tolvi_index_words;"
    "DROP TABLE temp.tolvi_index_words;"
    "DROP TRIGGER mails_search_ai;"
    "DROP TRIGGER mails_search_au;"
    "CREATE TRIGGER mails_search_ai AFTER INSERT ON mails BEGIN " TOLVI_INDEX_ROW("new") " " TOLVI_DRAIN_TERMS " END;"
    "CREATE TRIGGER mails_search_au AFTER UPDATE OF "
    "subject, from_name, from_email, to_list, cc_list, snippet, body_text, attachments, att_text "
    "ON mails BEGIN DELETE FROM mails_search WHERE rowid = old.id; " TOLVI_INDEX_ROW("new") " " TOLVI_DRAIN_TERMS " END;";

// The vocabulary kept right as mail goes: the index triggers note the words of each document
// the index takes out in search_terms_gone (SearchTerms::prune takes out those without mails),
// and give the prune generation before a document's words are noted. A store of an earlier
// version keeps only the words its index holds.
#define TOLVI_TERMS_EPOCH "SELECT tolvi_terms_epoch((SELECT n FROM search_terms_epoch));"
#define TOLVI_UNINDEX_ROW(r) "SELECT tolvi_gone_begin(); DELETE FROM mails_search WHERE rowid = " r ".id; " \
    "INSERT OR IGNORE INTO search_terms_gone SELECT value FROM json_each(tolvi_gone_terms());"

const char *const kMigrateV10 =
    "CREATE TABLE search_terms_gone (term TEXT PRIMARY KEY) WITHOUT ROWID;"
    "CREATE TABLE search_terms_epoch (n INTEGER NOT NULL);"
    "INSERT INTO search_terms_epoch VALUES (0);"
    "DELETE FROM search_terms;"
    "CREATE VIRTUAL TABLE temp.tolvi_index_words USING fts5vocab(main, mails_search, row);"
    "INSERT INTO search_terms SELECT term FROM temp.tolvi_index_words;"
    "DROP TABLE temp.tolvi_index_words;"
    "DROP TRIGGER mails_search_ai;"
    "DROP TRIGGER mails_search_ad;"
    "DROP TRIGGER mails_search_au;"
    "CREATE TRIGGER mails_search_ai AFTER INSERT ON mails BEGIN " TOLVI_TERMS_EPOCH " " TOLVI_INDEX_ROW("new") " "
    TOLVI_DRAIN_TERMS " END;"
    "CREATE TRIGGER mails_search_ad AFTER DELETE ON mails BEGIN " TOLVI_UNINDEX_ROW("old") " END;"
    "CREATE TRIGGER mails_search_au AFTER UPDATE OF "
    "subject, from_name, from_email, to_list, cc_list, snippet, body_text, attachments, att_text "
    "ON mails BEGIN " TOLVI_UNINDEX_ROW("old") " " TOLVI_TERMS_EPOCH " " TOLVI_INDEX_ROW("new") " " TOLVI_DRAIN_TERMS
    " END;";

// Version 11: the newest date per block of ids (AppDb::newerMailBelow), filled from the date
// index and raised by triggers on a mail stored or re-dated, so a release without this code that
// stores mails in the file keeps it right as well; a deletion leaves it as it is.
QString migrateV11(int shift)
{
    const QString raise = QStringLiteral("BEGIN INSERT INTO mail_date_blocks VALUES (new.id >> %1, new.date) "
                                         "ON CONFLICT(block) DO UPDATE SET max_date = excluded.max_date "
                                         "WHERE excluded.max_date > max_date; END;")
                              .arg(shift);
    return QStringLiteral("CREATE TABLE mail_date_blocks (block INTEGER PRIMARY KEY, max_date INTEGER NOT NULL);"
                          "INSERT INTO mail_date_blocks SELECT id >> %1, max(date) FROM mails GROUP BY 1;"
                          "CREATE INDEX mail_date_blocks_date ON mail_date_blocks(max_date);")
               .arg(shift)
           + QStringLiteral("CREATE TRIGGER mail_date_blocks_ai AFTER INSERT ON mails ") + raise
           + QStringLiteral("CREATE TRIGGER mail_date_blocks_au AFTER UPDATE OF id, date ON mails ") + raise;
}

// Version 12: the conversation's subject key in a column of its own, written with each mail
// (AppDb::mailColumns; triggers fill it for a row stored without it and follow a new subject),
// so the index is on a plain column: the file's own checks (integrity_check, VACUUM, the shell's
// .recover) need none of the program's functions.
// Version 13: two indexes of mails that no statement reads, each one more B-tree that every
// stored mail is written into. The counts and the senders are kept by triggers since version 7,
// so their fills' indexes (mails_folder_seen, mails_sender) serve nothing. mails_from and
// mails_msgid stay: they are part of the file's documented layout, which other readers of the
// file may use.
const char *const kMigrateV13 = "DROP INDEX IF EXISTS mails_folder_seen; DROP INDEX IF EXISTS mails_sender;";

const char *const kMigrateV12 =
    "ALTER TABLE mails ADD COLUMN thread_key TEXT NOT NULL DEFAULT '';"
    "UPDATE mails SET thread_key = tolvi_thread_key(subject) WHERE tolvi_thread_key(subject) <> '';"
    "DROP INDEX IF EXISTS mails_thread_key;"
    "CREATE INDEX mails_thread_key ON mails(thread_key);"
    "CREATE TRIGGER mails_thread_key_ai AFTER INSERT ON mails WHEN new.thread_key = '' BEGIN "
    "UPDATE mails SET thread_key = tolvi_thread_key(new.subject) WHERE id = new.id AND tolvi_thread_key(new.subject) <> ''; END;"
    "CREATE TRIGGER mails_thread_key_au AFTER UPDATE OF subject ON mails WHEN old.subject IS NOT new.subject BEGIN "
    "UPDATE mails SET thread_key = tolvi_thread_key(new.subject) WHERE id = new.id; END;";

// Version 14: mails made again with its columns in the order reads want them. SQLite reads a
// row's columns in order and reaches a column stored behind a long text by following that row's
// overflow pages one by one, so a list's row read after a cold open walked each mail's body
// pages. Now the numbers and flags come first, then the short texts a list shows, the long
// texts (the attachment list and text, the bodies) last. The columns, their types, constraints
// and defaults, and the ids are those of before: the search index, the kept counts and every
// table that names a mail by its id stay valid. Statements name the columns they read.
const char *const kCreateMailsV14 = R"SQL(
CREATE TABLE mails_v14 (
  id INTEGER PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  folder_id INTEGER NOT NULL REFERENCES folders(id) ON DELETE CASCADE,
  uid INTEGER NOT NULL,
  date INTEGER NOT NULL,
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
  classified_by TEXT NOT NULL DEFAULT '',
  classified_at INTEGER,
  att_state INTEGER NOT NULL DEFAULT 0,
  archive_copy INTEGER NOT NULL DEFAULT 0,
  message_id TEXT,
  in_reply_to TEXT,
  from_name TEXT,
  from_email TEXT,
  subject TEXT,
  to_list TEXT,
  cc_list TEXT,
  reply_to TEXT NOT NULL DEFAULT '',
  snippet TEXT,
  ai_reason TEXT,
  ai_summary TEXT,
  refs TEXT NOT NULL DEFAULT '',
  thread_key TEXT NOT NULL DEFAULT '',
  attachments TEXT NOT NULL DEFAULT '',
  att_text TEXT NOT NULL DEFAULT '',
  body_text TEXT,
  body_html TEXT,
  UNIQUE(folder_id, uid)
);
)SQL";

QString quotedName(const QString &name)
{
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// The rows are copied as they are, ids included; no trigger fires on the copy. The table's
// indexes and every trigger of the file (one of another table may name mails, which the
// rename checks) are dropped first and made again from their own text, in the order the file
// made them. Runs inside the step's transaction, with foreign keys off (see migrate()).
void rebuildMails(Db &db)
{
    const QList<Row> objects = db.query(QStringLiteral(
        "SELECT type, name, sql FROM sqlite_schema WHERE sql IS NOT NULL "
        "AND (type = 'trigger' OR (type = 'index' AND tbl_name = 'mails')) ORDER BY rowid"));
    for (const Row &o : objects)
        if (o.text(QStringLiteral("type")) == QStringLiteral("trigger"))
            db.exec(QStringLiteral("DROP TRIGGER ") + quotedName(o.text(QStringLiteral("name"))));
    db.exec(QString::fromUtf8(kCreateMailsV14));
    QStringList columns;
    for (const Row &c : db.query(QStringLiteral("SELECT name FROM pragma_table_info('mails_v14') ORDER BY cid")))
        columns << quotedName(c.text(QStringLiteral("name")));
    const QString list = columns.join(QStringLiteral(", "));
    db.exec(QStringLiteral("INSERT INTO mails_v14 (") + list + QStringLiteral(") SELECT ") + list
            + QStringLiteral(" FROM mails ORDER BY id; DROP TABLE mails; ALTER TABLE mails_v14 RENAME TO mails;"));
    for (const Row &o : objects)
        db.exec(o.text(QStringLiteral("sql")));
}

// The settings a step that makes a table again runs under, from before its transaction (where
// SQLite takes them) until it has ended or failed:
//  - foreign keys off: the copy keeps every row as it is, so it neither checks each row's
//    account and folder nor fails on one a tool left behind;
//  - a rollback journal in place of the log: the journal keeps only the pages the step changes
//    in place, where the log would grow to the size of the whole new table and have it copied
//    into the file a second time, so the step writes about half as much and needs that much
//    less free disk. A rollback journal needs full syncs to survive a power cut whole. While
//    another connection has the file open the mode cannot change, and the log stays.
class RebuildSettings
{
public:
    explicit RebuildSettings(Db &db) : db_(db)
    {
        db_.exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
        try {
            journal_ = db_.scalar(QStringLiteral("PRAGMA main.journal_mode = DELETE")).toString() == QStringLiteral("delete");
        } catch (...) { // busy: the log stays
        }
        if (journal_)
            db_.exec(QStringLiteral("PRAGMA synchronous = FULL"));
    }
    RebuildSettings(const RebuildSettings &) = delete;
    RebuildSettings &operator=(const RebuildSettings &) = delete;
    // After a failed step the settings come back as well; the step's own error is the one
    // reported.
    ~RebuildSettings()
    {
        if (restored_)
            return;
        try {
            restore();
        } catch (...) {
        }
    }
    // The connection's own settings (AppDb's constructor) again.
    void restore()
    {
        restored_ = true;
        if (journal_) {
            db_.exec(QStringLiteral("PRAGMA main.journal_mode = WAL"));
            // The log itself opens with the next transaction; a checkpoint asked for before
            // that, in a statement of its own, fails as locked.
            db_.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_schema"));
            db_.exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
        }
        db_.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    }

private:
    Db &db_;
    bool journal_ = false;
    bool restored_ = false;
};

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
    case 7:
        // The query indexes first: the fill of the counters reads them.
        db_.exec(QString::fromUtf8(kQueryIndexes));
        db_.exec(QString::fromUtf8(kFillIndexes));
        db_.exec(QString::fromUtf8(kMigrateV7));
        break;
    case 8: db_.exec(QString::fromUtf8(kMigrateV8)); break;
    case 9: db_.exec(QString::fromUtf8(kMigrateV9)); break;
    case 10: db_.exec(QString::fromUtf8(kMigrateV10)); break;
    case 11: db_.exec(migrateV11(kDateBlockShift)); break;
    case 12: db_.exec(QString::fromUtf8(kMigrateV12)); break;
    case 13: db_.exec(QString::fromUtf8(kMigrateV13)); break;
    case 14: rebuildMails(db_); break;
    }
}

// Each step and its version bump commit together, so an interrupted or failed migration
// resumes at the step that did not finish instead of repeating finished ones.
void AppDb::migrate()
{
    const int current = int(db_.scalar(QStringLiteral("PRAGMA user_version")).toLongLong());
    for (int version = current + 1; version <= kSchemaVersion; ++version) {
        const bool rebuild = version == kRebuildMailsVersion;
        std::optional<RebuildSettings> settings;
        if (rebuild)
            settings.emplace(db_);
        runInTransaction([&] {
            runMigrationStep(version);
            db_.exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
        });
        if (settings)
            settings->restore();
    }
    // A current file is only read, so a window opens while another connection writes; an
    // index found missing (dropped by hand) is made again. A file of a newer release is left
    // as it is.
    if (current == kSchemaVersion && !missingQueryIndexes().isEmpty())
        runInTransaction([&] { db_.exec(QString::fromUtf8(kQueryIndexes)); });
}

QStringList AppDb::missingQueryIndexes()
{
    QStringList missing;
    for (const char *name : kQueryIndexNames)
        if (!db_.optionalInteger(QStringLiteral("SELECT 1 FROM sqlite_schema WHERE type = 'index' AND name = ?"),
                                 {QString::fromLatin1(name)}))
            missing << QString::fromLatin1(name);
    return missing;
}
