#pragma once
#include "core/export.h"

#include "core/clock.h"
#include "model/enums.h"
#include "model/mail_folder.h"
#include "model/mail_item.h"
#include "store/db.h"
#include "store/search_terms.h"
#include "store/uid_set.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

struct Account;
struct AttachmentInfo;
struct Contact;
struct NewMail;
struct SenderRule;
struct SignatureItem;

// Small results of the record operations.
struct FolderKey {
    qint64 id = 0;
    qint64 lastUid = 0;
    std::optional<qint64> uidValidity;
};

struct FolderState {
    qint64 lastUid = 0;
    qint64 minUid = 0;
    qint64 modseq = 0;
    std::optional<qint64> uidValidity;
};

struct MailLocation {
    qint64 accountId = 0;
    QString path;
    qint64 uid = 0;
};

struct UidFlags {
    bool answered = false;
    bool flagged = false;
    bool seen = false;
};

// One entry of a company directory: (email, name).
using DirectoryEntry = std::pair<QString, QString>;

// Options of the queries (app_db_queries.cpp).

// Which mails listMails gives: a search (when a query is given) covers every folder;
// otherwise one folder, else one smart view, else every mail.
struct ListMailsOptions {
    std::optional<SmartView> view{};
    std::optional<qint64> folderId{};
    QList<qint64> extraIds{}; // server search hits listed with a search; at most 500 are used
    int limit = 300;
};

// The assistant's filters; every one is optional and they combine with AND.
struct AgentSearchFilter {
    QString query{};      // full-text search; ignored when it gives no search word
    QString sender{};     // part of the sender's name or address, or of the To list
    QString category{};   // a MailCategory name; '' for any
    QString folderRole{}; // a FolderRole name; '' for any
    std::optional<qint64> since{}; // milliseconds, inclusive
    std::optional<qint64> until{};
    bool importantOnly = false;
    bool unreadOnly = false;
};

// One of the most frequent senders of the assistant's statistics.
struct AgentSender {
    QString address{}; // as stored, in the case of one of its mails
    QString name{};    // the greatest name under the address
    qint64 count = 0;
};

// The assistant's view of the inbox mails (of every account) dated since a time.
struct AgentStats {
    qint64 since = 0; // milliseconds, inclusive
    qint64 total = 0;
    qint64 unread = 0;
    qint64 important = 0;
    qint64 awaitingReply = 0; // needing a reply and not answered
    QList<std::pair<QString, qint64>> categories{}; // (category, mails), by category
    QList<AgentSender> topSenders{};                // most mails first, then by address; at most 10
};

// One mail found by the assistant's search, its texts as stored.
struct AgentSearchHit {
    qint64 id = 0;
    QString account{}; // the account's address
    QString folderRole{};
    QString fromName{};
    QString fromEmail{};
    QString to{};
    QString subject{};
    qint64 date = 0;
    QString snippet{};
    QString summary{}; // the AI's summary; empty when there is none
    QString category{};
    bool important = false;
    bool needsReply = false;
    bool seen = false;
    bool hasAttachments = false;
};

// The one SQLite store of the application. Each window opens its own connection to the
// same file. Every call is synchronous; SQLite errors reach the caller as SqliteError.
class TOLVI_EXPORT AppDb {
public:
    static constexpr int kSchemaVersion = 14;
    static constexpr int kBusyTimeoutMs = 5000;

    // Opens tolvi_mail.db in the data folder.
    static std::unique_ptr<AppDb> open(Clock clock = systemClock());
    // Opens or creates the file at path, prepares the connection and migrates the schema.
    static std::unique_ptr<AppDb> openAt(const QString &path, Clock clock = systemClock());

    ~AppDb();
    AppDb(const AppDb &) = delete;
    AppDb &operator=(const AppDb &) = delete;

    void close();
    bool isOpen() const { return db_.isOpen(); }
    // The file and the clock the connection was opened with; a second connection to the same
    // store (the window's writer) opens with both.
    const QString &path() const { return path_; }
    const Clock &clock() const { return clock_; }

    static QString foldText(const QString &text);

    // Runs action in a write transaction (BEGIN IMMEDIATE), or in a savepoint when a
    // transaction is already open. A throwing action leaves no change behind and its
    // exception reaches the caller unchanged.
    template <typename F>
    std::invoke_result_t<F> runInTransaction(F &&action)
    {
        Transaction tx(*this);
        if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
            action();
            tx.commit();
        } else {
            auto result = action();
            tx.commit();
            return result;
        }
    }

    // ---- Accounts
    QList<Account> accounts();
    std::optional<Account> account(qint64 id);
    qint64 insertAccount(const Account &account);
    void updateAccount(const Account &account);
    void deleteAccount(qint64 id);
    // Stamps the end of a sync run; the error text is stored redacted, no error clears it.
    void markAccountSync(qint64 id, const std::optional<QString> &error = std::nullopt);

    // ---- Folders
    FolderKey upsertFolder(qint64 accountId, const QString &path, const QString &name, FolderRole role);
    void removeFoldersNotIn(qint64 accountId, const QSet<QString> &paths);
    // Throws std::out_of_range for a folder that does not exist.
    FolderState folderState(qint64 folderId);
    void setFolderSyncState(qint64 folderId, qint64 lastUid, std::optional<qint64> uidValidity);
    void saveFolderState(qint64 folderId, std::optional<qint64> uidValidity, qint64 lastUid, qint64 modseq, qint64 minUid);
    std::optional<qint64> folderIdByRole(qint64 accountId, FolderRole role);
    std::optional<qint64> folderIdByPath(qint64 accountId, const QString &path);
    void clearFolder(qint64 folderId);
    std::optional<qint64> minUid(qint64 folderId);

    // ---- Messages
    // Inserts a new message; a message already held under its (folderId, uid) only takes the
    // record's three flags and nothing is returned.
    std::optional<qint64> insertMail(const NewMail &mail);
    // The same for many at once, in one transaction: the result holds, for each record in
    // order, the new id or nothing for a message found again. Batches cost far less than
    // single inserts, because the search index is flushed once per statement.
    QList<std::optional<qint64>> insertMails(const QList<NewMail> &mails);
    // The `mails` columns a new message is written as, in the order of the statement: every
    // field, a text left null as '', the optional columns only when set.
    static ColumnValues mailColumns(const NewMail &mail);
    // The same from a map of chosen `mails` columns, as fixtures and tools write them: a row
    // needs folder_id and uid, and a message found again takes the flags the row carries.
    std::optional<qint64> insertMail(const ColumnValues &row);
    QList<std::optional<qint64>> insertMails(const QList<ColumnValues> &rows);
    std::optional<qint64> mailIdByUid(qint64 folderId, qint64 uid);
    void applyPresent(qint64 folderId, qint64 fromUid, qint64 toUid, const UidSet &present);
    void applyFlags(qint64 folderId, qint64 fromUid, const QHash<qint64, UidFlags> &flags);
    void setFlagsByUid(qint64 folderId, qint64 uid, bool seen, bool flagged, bool answered);
    void setSeen(qint64 id, bool seen);
    void setFlagged(qint64 id, bool flagged);
    void setAnswered(qint64 id);
    void setFullBody(qint64 id, const QList<AttachmentInfo> &attachments, const QString &html,
                     const QString &snippet, const QString &text);
    void moveMail(qint64 id, qint64 folderId);
    void deleteMail(qint64 id);
    std::optional<MailLocation> mailLocation(qint64 id);

    // ---- Classification
    void setClassification(qint64 id, const QString &classifiedBy, MailCategory category, bool important,
                           bool needsReply, const QString &reason, const QString &summary);
    void requeueHeuristic();
    // The mail's classification tag ('' while it waits), or none when the mail is gone. Cheap:
    // no body is read.
    std::optional<QString> classificationTag(qint64 id);
    void resetClassificationForSender(const QString &pattern);

    // ---- Sender rules
    QList<SenderRule> rules();
    void upsertRule(const QString &pattern, RuleKind kind);
    void deleteRule(qint64 id);

    // ---- Contacts and the company directory
    qint64 upsertContact(const Contact &contact);
    // The stored contact with the contact's id in its account takes all its fields, its address
    // too; false when there is no such row. The address must not be another contact's there.
    bool updateContact(const Contact &contact);
    // The contact of the account with this address (ignoring case), none when there is none.
    std::optional<qint64> contactIdByEmail(qint64 accountId, const QString &email);
    void deleteContact(qint64 id);
    void replaceContacts(qint64 accountId, const QList<Contact> &contacts);
    void replaceDirectory(qint64 accountId, const QList<DirectoryEntry> &entries);

    // ---- Signatures
    QList<SignatureItem> signatures(qint64 accountId);
    std::optional<SignatureItem> defaultSignature(qint64 accountId, bool reply);
    // Writes the new id into item when it had none; returns the id.
    qint64 saveSignature(SignatureItem &item);
    void deleteSignature(qint64 id);
    void replaceSignatures(qint64 accountId, QList<SignatureItem> items);

    // ---- Attachment index
    void resetAttachmentIndex();
    void setAttachmentText(qint64 id, const QString &text, int state);

    // ---- Queries (app_db_queries.cpp)
    static constexpr int kListLimit = 300;
    static constexpr int kMaxExtraIds = 500;
    static constexpr int kAgentMaxRows = 40;

    // Newest first. query is the search text (blank for none), see ListMailsOptions. The
    // rows are what a list shows: no bodies, attachment list or attachment text; mail()
    // reads a whole mail.
    QList<MailItem> listMails(const QString &query = {}, const ListMailsOptions &options = {});
    // Unread counts of the smart views; flagged and needsReply count all their mails.
    QMap<SmartView, int> viewCounts();
    // The account's folders with unread and total counts, in sidebar order: inbox, sent,
    // drafts, archive, the others by path, junk, trash.
    QList<MailFolder> folders(qint64 accountId);
    std::optional<MailItem> mail(qint64 id);
    // The mail's size on its server in bytes (0 when unknown or the mail is gone).
    qint64 mailSize(qint64 id);
    // A single folder; its unread and total counts are 0.
    std::optional<MailFolder> folder(qint64 id);

    // The classifier's queue: up to 40 unclassified mails of inbox, other and archive folders.
    QList<MailItem> unclassified();
    // Up to 20 mails whose attachments wait for indexing, of enabled accounts, dated since
    // the given time (milliseconds) or held by an archive account.
    QList<MailItem> mailsPendingAttachmentIndex(qint64 since);
    // Up to 300 mails outside trash and junk whose subject, lowered as lowerForMatch does,
    // matches the LIKE pattern (escape character "\"), newest first.
    QList<MailItem> rawMailsBySubjectLike(const QString &pattern);
    // The candidates of the mail's conversation, given its normalised subject: up to 300 mails
    // outside trash and junk whose subject, lowered as lowerForMatch does, contains that
    // subject, and that share the normalised subject or a reference (Message-ID in References)
    // with the mail either way, newest first.
    QList<MailItem> threadCandidates(const MailItem &mail, const QString &subject);
    // A Message-ID as compared: trimmed, without one "<" and one ">", lower-cased.
    static QString normalizeMessageId(const QString &text);

    // The assistant's view of the inbox since a time (default: the last 30 days).
    AgentStats agentStats(std::optional<qint64> since = std::nullopt);
    // Up to limit (clamped to 1..40) mails matching the filter, newest first.
    QList<AgentSearchHit> agentSearch(const AgentSearchFilter &filter, int limit);

    // Addresses for the composer: contacts by name, address or company (favourites first), then
    // the directory, then frequent senders by name or address, each address once (the first
    // source wins), at most limit.
    QList<DirectoryEntry> suggestAddresses(const QString &query, int limit = 8);
    // Every contact of every account, favourites first, then by name; a search keeps those
    // whose name, address or company contains it.
    QList<Contact> contacts(const QString &search = {});
    // The company directory of an account, by name then address.
    QList<DirectoryEntry> directory(qint64 accountId);

    // ---- Settings
    std::optional<QString> setting(const QString &key);
    // No value deletes the key.
    void setSetting(const QString &key, const std::optional<QString> &value);
    // A setting whose write another connection has queued (the window's writes go through the
    // store writer): setting() answers with the newest such value until as many
    // settingWritten(key) came as settingQueued(key), each after its write committed or failed.
    void settingQueued(const QString &key, const std::optional<QString> &value);
    void settingWritten(const QString &key);

    // The connection, for the queries and record operations of the store.
    Db &db() { return db_; }
    // The search index's vocabulary on this connection.
    const SearchTerms &searchTerms() const { return terms_; }
    // Takes out of the vocabulary up to limit words noted as gone that no mail holds any more
    // (SearchTerms::prune), in a transaction; how many were taken out.
    int pruneSearchTerms(int limit);
    // The search index's segments (its b-trees): a search looks each word up in every one.
    int searchSegments();
    // Whether merging the search index into one segment pays: more than `segments` of them, and
    // those beside the largest hold at least half as many leaf pages as it does. A merge writes
    // the whole index again, so a large index waits until what was written since has grown to
    // half its size: a page is then written again a few times as the index doubles, never at
    // every few dozen new segments.
    bool searchMergeDue(int segments);
    // One step of merging every segment of the search index into one, about `pages` of its
    // pages written, in a transaction; `start` begins the merge, later steps carry it on (new
    // segments stay out of it). Whether it merged anything: false once the merge is done.
    bool mergeSearchIndex(int pages, bool start);
    qint64 now() const { return clock_(); }

private:
    // The ids of the search index's segments, in order.
    QList<qint64> searchSegmentIds();
    class Transaction {
    public:
        explicit Transaction(AppDb &owner);
        ~Transaction();
        void commit();

    private:
        AppDb &owner_;
        QString savepoint_;
        bool done_ = false;
    };

    AppDb(const QString &path, Clock clock);
    void migrate();
    // The ids of the newest (by date) of at most limit hits of the full-text query match
    // that meet condition (SQL over m and its folder f, parameters conditionParams), newest
    // first; nothing when reading the hits in id order did not settle it (app_db_search.cpp).
    std::optional<QList<qint64>> newestHits(const QString &match, const QString &condition,
                                            const QVariantList &conditionParams, int limit);
    // mail_date_blocks holds, per block of ids (id >> kDateBlockShift), a date no mail of the
    // block is newer than: raised by triggers as mails are stored or re-dated, left as it is when
    // mails go, so it may be too high but never too low.
    static constexpr int kDateBlockShift = 8;
    // Whether a mail with an id below belowId is dated after date.
    bool newerMailBelow(qint64 date, qint64 belowId);
    QStringList missingQueryIndexes();
    void runMigrationStep(int version);

    const QSet<QString> &tableColumns(const QString &table);
    // "INSERT INTO table (columns of model) VALUES (?, …), …" for rowCount rows; the
    // columns come from a row map and only names the table has are accepted.
    QString insertSql(const QString &table, const ColumnValues &model, qsizetype rowCount);
    void insertMailChunk(const QList<ColumnValues> &rows, qsizetype first, qsizetype count,
                         QList<std::optional<qint64>> &ids);

    QString path_;
    Db db_;
    struct QueuedSetting {
        std::optional<QString> value;
        int writes = 0;
    };
    QHash<QString, QueuedSetting> queuedSettings_;
    SearchTerms terms_;
    Clock clock_;
    int savepointDepth_ = 0;
    QHash<QString, QSet<QString>> columns_;
};
