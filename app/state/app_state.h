#pragma once
#include "ai/agent_client.h"
#include "ai/ai_config.h"
#include "ai/chat_turn.h"
#include "ai/mail_task.h"
#include "ai/mail_translation.h"
#include "ai/translate_language.h"
#include "api/tolvi_api.h"
#include "auth/oauth_tokens.h"
#include "core/async.h"
#include "core/export.h"
#include "core/failure.h"
#include "mail/mail_backend.h"
#include "mail/mail_service.h"
#include "model/account.h"
#include "model/attachment_info.h"
#include "model/contact.h"
#include "model/enums.h"
#include "model/mail_folder.h"
#include "model/mail_item.h"
#include "model/outgoing.h"
#include "model/sender_rule.h"
#include "model/signature_item.h"
#include "state/connect_step.h"
#include "state/list_source.h"
#include "state/state_timings.h"
#include "store/app_db.h"

#include <QFlags>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class ApiBackend;
class Assistant;
class Classifier;
class ExtractWorker;
class LocalBackend;
class MailAi;
class OAuthService;
class OneShot;
class QTimer;
class SecureStore;
class Translator;

// A failure of the application state itself, such as a mail whose account is no longer known.
class TOLVI_EXPORT StateException : public Failure {
public:
    using Failure::Failure;
    static inline const QString kNoAccount = QStringLiteral("Hesap bulunamadı");
};

// What an AppState may be given instead of its defaults (tests point the peers at loopback
// fakes and scale the timers down).
struct AppStateOptions {
    bool autoSync = true; // off in compose windows: no tick, no start-up task
    StateTimings timings;
    SecureStore *secureStore = nullptr; // not owned; none: the platform keychain
    MailServiceOptions mail;            // its clock is replaced by the store's
    TolviApiOptions api;
    AgentClientOptions agent;
    std::chrono::milliseconds translatorStatusInterval{600'000};
    ExtractWorker *extractWorker = nullptr; // not owned; none: the process-wide worker
    // The backend of an account in place of the built-in one of its kind; nullptr keeps that one.
    std::function<MailBackend *(const Account &)> backendOverride;
};

struct SyncAllOptions {
    bool quick = false; // the backends limit themselves to the inbox
    bool quiet = false; // the timer's and the start-up's: back-off applies, first failures stay silent
};

// What the account wizard signed in with.
struct ConnectSecrets {
    std::optional<QString> password;
    std::optional<OAuthTokens> tokens;
};

// A correction by hand; a value not given keeps the mail's current one.
struct ManualClassification {
    std::optional<MailCategory> category;
    std::optional<bool> important;
    std::optional<bool> needsReply;
};

// The one state object of a window: what the main window shows (accounts, folders, counts, the
// message list of the current source, the open mail, search, status and error texts, the
// assistant chat), the sync engine behind it, and every operation the screens call. It owns its
// store connection, the three mail backends and the AI services. After every change it emits
// changed() with the aspects that changed, so screens update only what they show.
//
// Everything runs on the window's event loop; coroutines check that the state is still alive
// (and not disposed) after every wait before they touch it again.
class TOLVI_EXPORT AppState : public QObject {
    Q_OBJECT
public:
    enum class Aspect : unsigned {
        none = 0,
        accounts = 1u << 0,  // accounts, reloginNeeded, failCounts, retryAfter, default sender
        folders = 1u << 1,   // foldersByAccount
        counts = 1u << 2,    // viewCounts
        list = 1u << 3,      // source, mails
        selection = 1u << 4, // selected, loadingBody
        status = 1u << 5,    // status, syncing
        error = 1u << 6,     // error, syncError
        search = 1u << 7,    // search, serverSearching, serverHits
        checks = 1u << 8,    // checked
        chat = 1u << 9,      // chat, asking, askStatus, assistantOpen
        mailAi = 1u << 10,   // taskResults, translations
        settings = 1u << 11, // window settings, translation languages, AI settings
        services = 1u << 12, // what the AI and translation services said about themselves
        people = 1u << 13,   // contacts, signatures, sender rules
    };
    Q_DECLARE_FLAGS(Aspects, Aspect)

    using NewMailsFn = std::function<QCoro::Task<>(QList<qint64>)>;

    // Takes over the connection; builds the services, loads the lists and, with autoSync,
    // starts the tick and schedules the start-up task for the first turn of the event loop.
    explicit AppState(std::unique_ptr<AppDb> db, AppStateOptions options = {});
    ~AppState() override;
    AppState(const AppState &) = delete;
    AppState &operator=(const AppState &) = delete;

    // ---- Services
    AppDb &db() { return *db_; }
    SecureStore &secureStore() { return *secureStore_; }
    MailService &imap() { return *imap_; }
    ApiBackend &apiBackend() { return *apiBackend_; }
    LocalBackend &local() { return *local_; }
    AgentClient &agent() { return *agent_; }
    Classifier &classifier() { return *classifier_; }
    Assistant &assistant() { return *assistant_; }
    Translator &translator() { return *translator_; }
    MailAi &mailAi() { return *mailAi_; }
    OAuthService &oauth();
    const StateTimings &timings() const { return options_.timings; }

    // ---- What the screens show
    int tick() const { return tick_; }
    const QList<Account> &accounts() const { return accounts_; }
    const QMap<qint64, QList<MailFolder>> &foldersByAccount() const { return foldersByAccount_; }
    const QMap<SmartView, int> &viewCounts() const { return viewCounts_; }
    const ListSource &source() const { return source_; }
    const QList<MailItem> &mails() const { return mails_; }
    const std::optional<MailItem> &selected() const { return selected_; }
    const QString &search() const { return search_; }
    const QSet<qint64> &reloginNeeded() const { return reloginNeeded_; }
    const QHash<qint64, int> &failCounts() const { return failCounts_; }
    const QHash<qint64, qint64> &retryAfter() const { return retryAfter_; } // ms since the epoch
    const std::optional<QString> &syncError() const { return syncError_; }
    bool syncing() const { return syncing_; }
    const QString &status() const { return status_; }
    const std::optional<QString> &error() const { return error_; }
    // The open mail's body is being fetched (the flag belongs to the mail being loaded).
    bool loadingBody() const;
    const QList<ChatTurn> &chat() const { return chat_; }
    bool asking() const { return asking_; }
    const QString &askStatus() const { return askStatus_; }
    bool assistantOpen() const { return assistantOpen_; }
    bool serverSearching() const { return serverSearching_; }
    const QSet<qint64> &serverHits() const { return serverHits_; }
    int searchGen() const { return searchGen_; }
    bool indexing() const { return indexing_; }
    const QSet<qint64> &checked() const { return checked_; }
    // Keyed by "<mail id>:<task name>".
    const QHash<QString, MailAiResult> &taskResults() const { return taskResults_; }
    const QHash<qint64, std::shared_ptr<MailTranslation>> &translations() const { return translations_; }

    // Receives the ids of newly synced mails (the notifier).
    void setOnNewMails(NewMailsFn callback) { onNewMails_ = std::move(callback); }

    // ---- Lists and the sync engine
    MailBackend &backendFor(const Account &account);
    std::optional<Account> accountOf(const MailItem &mail) const;
    void refresh();
    void selectSource(ListSource source);
    QCoro::Task<> syncAll(SyncAllOptions options = {});
    // Syncs one account now, ignoring back-off; rethrows the backend's failure.
    QCoro::Task<> syncAccountNow(Account account);
    // Worth an automatic retry: no answer, 429 or 5xx from our service, or a network text.
    static bool isTransient(const std::exception &error);
    // "HH:mm" of a time (ms since the epoch) in local time.
    static QString hm(qint64 ms);
    // "Güncel · HH:mm": the status after a clean sync.
    static QString upToDate(qint64 ms);
    QCoro::Task<> endTemporarySessions();
    // Stops the tick, closes the store and drops the listeners; running work ends quietly.
    void dispose();
    bool disposed() const { return disposed_; }

    // ---- Mail actions, bulk selection and search
    QCoro::Task<> open(MailItem mail);
    QCoro::Task<> openById(qint64 id);
    QCoro::Task<> markRead(MailItem mail);
    QCoro::Task<> markUnread(MailItem mail);
    QCoro::Task<> toggleFlag(MailItem mail);
    QCoro::Task<> trash(MailItem mail);
    QCoro::Task<> moveTo(MailItem mail, MailFolder folder);
    // The bytes; StateException "Hesap bulunamadı" when the account is unknown.
    QCoro::Task<QByteArray> attachment(MailItem mail, AttachmentInfo info);
    // Rethrows every failure unchanged; a quick quiet sync follows a success (with autoSync).
    QCoro::Task<> send(Outgoing outgoing);
    void toggleCheck(const MailItem &mail);
    void checkAll();
    void clearChecks();
    QList<MailItem> checkedMails() const;
    QCoro::Task<> bulkTrash();
    QCoro::Task<> bulkFlag();
    QCoro::Task<> bulkSeen(bool seen);
    void setSearch(QString text);
    // Clears the error bar.
    void setError();

    // ---- Attachment indexing, AI hooks and window settings
    static inline const QString kExtractorVersion = QStringLiteral("4");
    static constexpr qint64 kMaxIndexedAttachment = 10'485'760;
    static constexpr qsizetype kMaxAttachmentText = 409'600;
    static constexpr int kIndexWindowDays = 120;

    // The number of mails indexed by this run; 0 at once when a run is going on.
    QCoro::Task<int> indexAttachments();
    QCoro::Task<> runMailTask(MailItem mail, MailTask task);
    void closeMailTask(qint64 mailId, MailTask task);
    QCoro::Task<> translateMail(MailItem mail, std::optional<QString> target = std::nullopt);
    void showTranslation(qint64 mailId, bool show);
    void clearTranslation(qint64 mailId);
    QString translateDefault();
    QString translateAlt();
    bool canTranslate() const;
    QList<TranslateLanguage> translateChoices() const;
    void setTranslateDefaults(std::optional<QString> target, std::optional<QString> alt);
    QCoro::Task<> ask(QString question);
    void stopAsk();
    void clearChat();
    void toggleAssistant();
    void saveAiConfig(const AiConfig &config);
    bool compactList();
    void setCompactList(bool on);
    bool sidebarHidden();
    void toggleSidebar();
    int paneWidth(const QString &name, int fallback);
    void setPaneWidth(const QString &name, double width);

    // ---- Accounts, address book, signatures and sender rules
    // Stores the account (and then its secret), syncs it quickly for at most the first-sync
    // limit and reports folders, mails and ready; failures of the first sync are rethrown.
    // Returns the stored account.
    QCoro::Task<Account> connectNewAccount(Account account, std::function<void(ConnectStep)> onStep,
                                           ConnectSecrets secrets = {});
    void setAccountEnabled(Account account, bool on);
    QCoro::Task<> removeAccount(Account account);
    QCoro::Task<> relogin(Account account, QString password);
    QCoro::Task<> reconnectOAuth(Account account);
    // A text for the user; never fails.
    QCoro::Task<QString> verifyConnection(Account account);
    std::optional<Account> defaultSender();
    void setDefaultSender(const Account &account);
    // On our service first for its accounts; the stored item (with its id and remote id).
    QCoro::Task<SignatureItem> saveSignature(SignatureItem item);
    QCoro::Task<> deleteSignature(SignatureItem item);
    QCoro::Task<Contact> saveContact(Contact contact);
    QCoro::Task<> deleteContact(Contact contact);
    QList<DirectoryEntry> suggest(const QString &query);
    QCoro::Task<> markSender(MailItem mail, RuleKind kind, bool wholeDomain = false);
    void setManualClassification(const MailItem &mail, ManualClassification values);
    QCoro::Task<> deleteRule(SenderRule rule);

Q_SIGNALS:
    void changed(AppState::Aspects aspects);

private:
    struct SyncPass;
    class AccountSyncGuard;
    using BulkAction = std::function<QCoro::Task<>(MailItem, MailBackend *)>;

    // ---- Notification
    void mark(Aspects aspects) { pending_ |= aspects; }
    // Emits changed() with what was marked since the last notification (and extra).
    void notify(Aspects extra = {});
    void setStatus(QString text);
    // Redacted; none clears.
    void setErrorText(std::optional<QString> text);
    bool live(const AliveToken::Guard &guard) const { return guard && !disposed_; }

    // ---- Lists
    void reload(bool keepSelection = true);
    void reloadList(bool keepSelection = true);
    MailBackend *backendOf(const MailItem &mail);
    std::optional<Account> accountById(qint64 id) const;
    // The account; StateException "Hesap bulunamadı" when it is not known.
    Account knownAccount(qint64 id) const;

    // ---- Sync engine (app_state_sync.cpp)
    QCoro::Task<> onTick();
    QCoro::Task<> startUp();
    QCoro::Task<> syncWorker(std::shared_ptr<SyncPass> pass);
    // The backend's sync of one account under its per-account guard: a second sync of the
    // same account waits for the first to end.
    QCoro::Task<QList<qint64>> syncGuarded(Account account, std::function<void(QString)> progress, SyncOptions options);
    bool accountSyncRunning(qint64 id) const { return accountSyncs_.contains(id); }
    std::function<void(QString)> statusProgress();
    void recordTransientFailure(qint64 accountId);

    // ---- Mail actions (app_state_mail.cpp, app_state_search.cpp)
    void handleError(const std::optional<Account> &account, const std::exception_ptr &failure, const QString &prefix = {});
    QCoro::Task<> bulk(BulkAction action, QString prefix, bool closesOpenMail = false);
    QCoro::Task<> markSeenOnServer(MailItem mail, MailBackend *backend);
    using ServerStep = std::function<QCoro::Task<>(MailBackend *, MailItem)>;
    // A change on the server: with no account it is skipped; a removal (move or delete) that
    // has no account fails instead, and one that succeeds closes the mail when it is open.
    enum class StepKind { change, removal };
    // Runs the server step of a one-mail action, then reloads and notifies; a failure goes to
    // the error bar behind prefix.
    QCoro::Task<> serverAction(MailItem mail, ServerStep step, QString prefix, StepKind kind);
    QCoro::Task<> serverSearch(QString text, int generation);
    void cancelServerSearch();
    void scheduleSyncAfterSend();

    // ---- Indexing and AI (app_state_index.cpp, app_state_ai.cpp)
    QCoro::Task<QString> extractText(QString filename, QString mime, QByteArray bytes);
    QCoro::Task<MailItem> withBody(MailItem mail);

    std::unique_ptr<AppDb> db_;
    AppStateOptions options_;
    std::unique_ptr<SecureStore> ownStore_;
    SecureStore *secureStore_ = nullptr;
    std::unique_ptr<MailService> imap_;
    std::unique_ptr<ApiBackend> apiBackend_;
    std::unique_ptr<LocalBackend> local_;
    std::unique_ptr<AgentClient> agent_;
    std::unique_ptr<Classifier> classifier_;
    std::unique_ptr<Assistant> assistant_;
    std::unique_ptr<Translator> translator_;
    std::unique_ptr<MailAi> mailAi_;
    std::unique_ptr<QTimer> syncTimer_;
    std::unique_ptr<QTimer> searchTimer_;

    int tick_ = 0;
    QList<Account> accounts_;
    QMap<qint64, QList<MailFolder>> foldersByAccount_;
    QMap<SmartView, int> viewCounts_;
    ListSource source_;
    QList<MailItem> mails_;
    std::optional<MailItem> selected_;
    QString search_;
    QSet<qint64> reloginNeeded_;
    QHash<qint64, int> failCounts_;
    QHash<qint64, qint64> retryAfter_;
    std::optional<QString> syncError_;
    bool syncing_ = false;
    QString status_;
    std::optional<QString> error_;
    std::optional<qint64> loadingFor_; // the mail whose body open() is fetching
    QList<ChatTurn> chat_;
    bool asking_ = false;
    QString askStatus_;
    bool assistantOpen_ = false;
    bool serverSearching_ = false;
    QSet<qint64> serverHits_;
    int searchGen_ = 0;
    bool indexing_ = false;
    NewMailsFn onNewMails_;
    QSet<qint64> checked_;
    int askGen_ = 0;
    QHash<QString, MailAiResult> taskResults_;
    QHash<qint64, std::shared_ptr<MailTranslation>> translations_;
    QHash<QString, quint64> taskRuns_; // which run of a task result may still write into it
    quint64 lastTaskRun_ = 0;

    QHash<qint64, std::shared_ptr<OneShot>> accountSyncs_; // accounts being synced now
    Aspects pending_;
    bool disposed_ = false;
    AliveToken alive_;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(AppState::Aspects)
