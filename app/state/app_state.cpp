#include "state/app_state.h"

#include "ai/assistant.h"
#include "ai/classifier.h"
#include "ai/mail_ai.h"
#include "ai/translator.h"
#include "api/api_backend.h"
#include "core/redact.h"
#include "core/timed_wait.h"
#include "mail/local_backend.h"
#include "platform/keychain_store.h"

#include <QTimer>

AppState::AppState(std::unique_ptr<AppDb> db, AppStateOptions options)
    : db_(std::move(db)), options_(std::move(options))
{
    if (options_.secureStore) {
        secureStore_ = options_.secureStore;
    } else {
        ownStore_ = std::make_unique<KeychainStore>();
        secureStore_ = ownStore_.get();
    }
    AppDb *store = db_.get();
    MailServiceOptions mailOptions = options_.mail;
    mailOptions.clock = [store] { return store->now(); };

    imap_ = std::make_unique<MailService>(*db_, *secureStore_, mailOptions);
    apiBackend_ = std::make_unique<ApiBackend>(*db_, *secureStore_, options_.api);
    local_ = std::make_unique<LocalBackend>(*db_);
    agent_ = std::make_unique<AgentClient>(*db_, *apiBackend_, *secureStore_, options_.agent);
    classifier_ = std::make_unique<Classifier>(*db_, *agent_);
    assistant_ = std::make_unique<Assistant>(*db_, *agent_);
    translator_ = std::make_unique<Translator>(*db_, *apiBackend_, options_.translatorStatusInterval);
    mailAi_ = std::make_unique<MailAi>(agent_->completeFunction(), translator_->callFunction());

    reload();
    pending_ = {};

    if (options_.autoSync) {
        syncTimer_ = std::make_unique<QTimer>();
        syncTimer_->setInterval(options_.timings.tick);
        connect(syncTimer_.get(), &QTimer::timeout, this, [this] { fireAndForget(onTick(), QStringLiteral("senkron")); });
        syncTimer_->start();
        // Queued, so it runs once the caller has returned to the event loop, before the first tick.
        QMetaObject::invokeMethod(
            this, [this] { fireAndForget(startUp(), QStringLiteral("başlangıç")); }, Qt::QueuedConnection);
    }
}

AppState::~AppState() = default;

OAuthService &AppState::oauth()
{
    return imap_->oauth();
}

bool AppState::loadingBody() const
{
    return loadingFor_ && selected_ && selected_->id == *loadingFor_;
}

// ---- Notification

void AppState::notify(Aspects extra)
{
    const Aspects aspects = pending_ | extra;
    pending_ = {};
    if (disposed_)
        return;
    Q_EMIT changed(aspects);
}

void AppState::setStatus(QString text)
{
    status_ = redactSecrets(text);
    mark(Aspect::status);
}

void AppState::setErrorText(std::optional<QString> text)
{
    error_ = text ? std::optional<QString>(redactSecrets(*text)) : std::nullopt;
    mark(Aspect::error);
}

void AppState::setError()
{
    setErrorText(std::nullopt);
    notify();
}

// ---- Lists

void AppState::reload(bool keepSelection)
{
    accounts_ = db_->accounts();
    QMap<qint64, QList<MailFolder>> folders;
    for (const Account &account : std::as_const(accounts_))
        folders.insert(*account.id, db_->folders(*account.id));
    foldersByAccount_ = std::move(folders);
    viewCounts_ = db_->viewCounts();
    mark(Aspect::accounts | Aspect::folders | Aspect::counts);
    reloadList(keepSelection);
}

void AppState::reloadList(bool keepSelection)
{
    const bool searching = !search_.isEmpty();
    ListSource source = source_;
    ListMailsOptions query;
    query.view = source.view();
    if (source.folder())
        query.folderId = source.folder()->id;
    if (searching)
        query.extraIds = QList<qint64>(serverHits_.cbegin(), serverHits_.cend());
    mails_ = db_->listMails(searching ? search_ : QString(), query);
    if (keepSelection && selected_)
        selected_ = db_->mail(selected_->id);
    else
        selected_.reset();
    mark(Aspect::list | Aspect::selection);
}

void AppState::refresh()
{
    reload();
    notify();
}

void AppState::selectSource(ListSource source)
{
    source_ = std::move(source);
    search_.clear();
    checked_.clear();
    cancelServerSearch();
    reloadList(false);
    mark(Aspect::search | Aspect::checks);
    notify();
}

void AppState::cancelServerSearch()
{
    if (searchTimer_)
        searchTimer_->stop();
    // A search already asking the service finds a newer generation and drops its answer.
    searchGen_ += 1;
    serverSearching_ = false;
    mark(Aspect::search);
}

MailBackend &AppState::backendFor(const Account &account)
{
    if (options_.backendOverride)
        if (MailBackend *backend = options_.backendOverride(account))
            return *backend;
    switch (account.kind) {
    case AccountKind::api:
        return *apiBackend_;
    case AccountKind::local:
        return *local_;
    case AccountKind::imap:
        break;
    }
    return *imap_;
}

std::optional<Account> AppState::accountById(qint64 id) const
{
    for (const Account &account : accounts_)
        if (account.id && *account.id == id)
            return account;
    return std::nullopt;
}

Account AppState::knownAccount(qint64 id) const
{
    std::optional<Account> account = accountById(id);
    if (!account)
        throw StateException(StateException::kNoAccount);
    return *account;
}

std::optional<Account> AppState::accountOf(const MailItem &mail) const
{
    return accountById(mail.accountId);
}

MailBackend *AppState::backendOf(const MailItem &mail)
{
    const std::optional<Account> account = accountOf(mail);
    return account ? &backendFor(*account) : nullptr;
}

void AppState::dispose()
{
    if (disposed_)
        return;
    if (syncTimer_)
        syncTimer_->stop();
    db_->close();
    disposed_ = true;
    disconnect(this, &AppState::changed, nullptr, nullptr);
}
