// Accounts: adding one with its first sync, enabling, removing, signing in again, checking the
// connection, and the default sender.
#include "state/app_state.h"

#include "ai/agent_client.h"
#include "api/api_backend.h"
#include "auth/oauth_config.h"
#include "auth/oauth_exception.h"
#include "auth/oauth_service.h"
#include "core/json.h"
#include "core/redact.h"
#include "core/timed_wait.h"
#include "mail/local_backend.h"
#include "platform/secure_store.h"
#include "state/state_failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Connects, switches, removes and signs in accounts while keeping database rows, stored secrets
// and the window's in-memory state in step. The coroutines take a guard before their first wait
// and test it with live() afterwards, since the window can close during a network call.
// connectNewAccount writes the row, then the secret, then runs a first sync with a time limit;
// removeAccount works the other way round, with the row last. A completed connect or new sign-in
// starts a syncAll() pass in the background, so the caller does not wait for it.
const QString kDefaultSenderKey = QStringLiteral("default_sender");

bool usesOAuth(const Account &account)
{
    // Anything other than a password counts as OAuth, so a value added to AuthType lands on the
    // OAuth paths unless this test changes.
    return account.auth != AuthType::password;
}

// The archive folder with its files; a link in its place is removed as a link, never followed.
void removeArchiveFolder(qint64 accountId)
{
    const QString path = LocalBackend::archiveDir(accountId);
    const QFileInfo info(path);
    // The link test has to come first: QFileInfo::isDir() is also true for a link to a directory,
    // and the recursive removal would then be reached for it.
    if (info.isSymLink())
        QFile::remove(path);
    else if (info.isDir())
        QDir(path).removeRecursively();
}

} // namespace

QCoro::Task<Account> AppState::connectNewAccount(Account account, std::function<void(ConnectStep)> onStep,
                                                 ConnectSecrets secrets)
{
    const AliveToken::Guard guard = alive_.guard();
    // The row first: an address that is already stored (in any letter case, as the secure
    // store's keys are lower-cased) fails here, before the working account's secret could be
    // overwritten.
    for (const Account &stored : db_->accounts())
        if (stored.email.compare(account.email, Qt::CaseInsensitive) == 0)
            throw StateException(QStringLiteral("Bu hesap zaten ekli: ") + stored.email);
    // The new row's id goes into this copy of the account, which is the one that is synced and
    // returned.
    account.id = db_->insertAccount(account);
    const qint64 id = *account.id;
    try {
        // An OAuth account that arrives without tokens takes the password branch too. There a
        // password is written only when one was given and the account is neither api nor local;
        // otherwise the row stands without a secret from here.
        if (account.auth == AuthType::password || !secrets.tokens) {
            if (account.kind != AccountKind::api && account.kind != AccountKind::local && secrets.password)
            {
                const QString key = account.secretKey();
                const QString password = *secrets.password;
                co_await secureStore_->write(key, password);
            }
        } else {
            const OAuthTokens tokens = *secrets.tokens;
            co_await oauth().save(account, tokens);
        }
    } catch (...) {
        // No account without its secret: the wizard may simply try again.
        if (live(guard))
            db_->deleteAccount(id);
        // The caller gets the original failure after the row is gone. A failure of the first sync
        // further down is handled differently: the account stays stored.
        throw;
    }
    if (!live(guard))
        co_return account;
    reload();
    notify();

    // The wizard's steps end with ready; a sync that outlives the wait reports no more steps.
    auto stepsOpen = std::make_shared<bool>(true);
    auto mailsReported = std::make_shared<bool>(false);
    // The callback and its flag are captured by value and through a shared pointer because a sync
    // that outlives the wait still calls them after this coroutine's frame is gone.
    const auto step = [onStep, stepsOpen](ConnectStep value) {
        if (*stepsOpen && onStep)
            onStep(value);
    };
    step(ConnectStep::folders);
    // The first progress text is taken as the sign that mails are arriving, so the mails step is
    // reported once however many texts follow.
    std::function<void(QString)> progress = [this, guard, step, mailsReported](QString text) {
        if (!*mailsReported) {
            *mailsReported = true;
            step(ConnectStep::mails);
        }
        if (!live(guard))
            return;
        setStatus(std::move(text));
        notify();
    };
    SyncOptions quick;
    quick.quick = true;
    std::exception_ptr failure;
    // A first sync that outlives the wait shows its mails and a fresh status when it ends.
    auto late = std::make_shared<bool>(false);
    try {
        // The lambda captures nothing and takes everything as parameters: a coroutine's parameters
        // are copied into its own frame, while captures would live in the temporary lambda object
        // and dangle once this statement ends.
        QCoro::Task<QList<qint64>> first =
            [](AppState *self, AliveToken::Guard alive, Account target, std::function<void(QString)> report,
               SyncOptions options, std::shared_ptr<bool> lateEnd) -> QCoro::Task<QList<qint64>> {
            std::exception_ptr failure;
            QList<qint64> ids;
            try {
                ids = co_await self->syncGuarded(target, report, options);
            } catch (...) {
                // The failure is kept and rethrown below, so the late-end handling runs for a
                // failed sync as well as for a successful one.
                failure = std::current_exception();
            }
            // Set only when the wait ran out. A sync that ends in time leaves the status and the
            // reload to the outer coroutine, which is still waiting for it.
            if (*lateEnd && self->live(alive)) {
                self->setStatus(failure ? QString() : upToDate(self->db_->now()));
                self->reload();
                self->notify();
            }
            if (failure)
                std::rethrow_exception(failure);
            co_return ids;
        }(this, guard, account, progress, quick, late);
        // An empty result means the limit passed, which is not a failure: the account is still
        // reported as ready below, and the sync reports its own end through the late flag.
        const std::optional<QList<qint64>> done = co_await withTimeout(std::move(first), options_.timings.firstSyncLimit);
        if (!done)
            *late = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!live(guard)) {
        *stepsOpen = false;
        if (failure)
            std::rethrow_exception(failure);
        co_return account;
    }
    // The row and its secret stay. The reload shows whatever the sync stored before it failed, and
    // then the caller gets the failure.
    if (failure) {
        *stepsOpen = false;
        reload();
        notify();
        std::rethrow_exception(failure);
    }

    // The folders must be read again before the search for the inbox, because the sync may have
    // just created them.
    reload();
    std::optional<MailFolder> inbox;
    for (const MailFolder &folder : foldersByAccount_.value(id))
        if (folder.role == FolderRole::inbox) {
            inbox = folder;
            break;
        }
    // Without an inbox no source is selected, but the reload still has to be announced.
    if (inbox)
        selectSource(ListSource::ofFolder(*inbox));
    else
        notify();
    step(ConnectStep::ready);
    *stepsOpen = false;

    SyncAllOptions pass;
    pass.quiet = true;
    fireAndForget(syncAll(pass), QStringLiteral("senkron"));
    co_return account;
}

void AppState::setAccountEnabled(Account account, bool on)
{
    account.enabled = on;
    db_->updateAccount(account);
    // A failure count or retry time left from before the switch would otherwise still apply to the
    // account when the pass below starts.
    if (on && account.id) {
        failCounts_.remove(*account.id);
        retryAfter_.remove(*account.id);
    }
    reload();
    notify();
    if (on) {
        SyncAllOptions pass;
        pass.quiet = true;
        fireAndForget(syncAll(pass), QStringLiteral("senkron"));
    }
}

// The sign-out, or the removal of the secret, comes before the row is deleted. If it throws, the
// row and the in-memory entries are untouched and the removal can be tried again.
QCoro::Task<> AppState::removeAccount(Account account)
{
    if (!account.id)
        co_return;
    const AliveToken::Guard guard = alive_.guard();
    const qint64 id = *account.id;
    // The order of the tests matters: an api account is logged out whatever its auth value is, and
    // the last branch is left with accounts that keep a password in the secure store.
    if (account.kind == AccountKind::api) {
        co_await apiBackend_->logout(account);
    } else if (usesOAuth(account)) {
        co_await oauth().forget(account);
    } else if (account.kind == AccountKind::local) {
        removeArchiveFolder(id);
    } else {
        const QString key = account.secretKey();
        co_await secureStore_->remove(key);
    }
    if (!live(guard))
        co_return;
    db_->deleteAccount(id);
    reloginNeeded_.remove(id);
    failCounts_.remove(id);
    retryAfter_.remove(id);
    agent_->resetSession();
    // The list may be showing a folder that went with the account, so it falls back to the default
    // source before the reload.
    if (source_.isFolderOf(id)) {
        source_ = ListSource();
        mark(Aspect::list);
    }
    reload(false);
    notify();
}

QCoro::Task<> AppState::relogin(Account account, QString password)
{
    const AliveToken::Guard guard = alive_.guard();
    // A rejected password throws here, before the sign-in mark or the error bar is cleared.
    co_await apiBackend_->login(account, password);
    if (!live(guard) || !account.id)
        co_return;
    reloginNeeded_.remove(*account.id);
    db_->markAccountSync(*account.id);
    setErrorText(std::nullopt);
    reload();
    notify();
    fireAndForget(syncAll(), QStringLiteral("senkron"));
}

QCoro::Task<> AppState::reconnectOAuth(Account account)
{
    const AliveToken::Guard guard = alive_.guard();
    OAuthService &service = oauth();
    const OAuthProviderConfig config = service.config(account.auth);
    const std::optional<QString> hint = account.email;
    const OAuthSignIn signedIn = co_await service.signIn(config, hint);
    if (!live(guard))
        co_return;
    // The user can pick another account in the sign-in page despite the hint. Checking before
    // save() keeps that account's tokens from being stored under this one; letter case is ignored.
    if (signedIn.email.toLower() != account.email.toLower())
        throw OAuthException(QStringLiteral("Farklı bir hesapla oturum açıldı (") + signedIn.email +
                             QStringLiteral("). ") + account.email + QStringLiteral(" ile açın."));
    co_await service.save(account, signedIn.tokens);
    if (!live(guard) || !account.id)
        co_return;
    db_->markAccountSync(*account.id);
    setErrorText(std::nullopt);
    reload();
    notify();
    fireAndForget(syncAll(), QStringLiteral("senkron"));
}

QCoro::Task<QString> AppState::verifyConnection(Account account)
{
    if (account.kind == AccountKind::local)
        co_return QStringLiteral("Arşiv hesabı yalnız bu bilgisayarda; sunucu bağlantısı yok.");
    const AliveToken::Guard guard = alive_.guard();
    std::exception_ptr failure;
    QString result;
    try {
        if (account.kind == AccountKind::api) {
            const QString token = co_await apiBackend_->token(account);
            const Json me = co_await apiBackend_->api().me(token);
            const QString email = json::text(me, "email");
            result = QStringLiteral("Bağlantı sağlıklı · ") + (email.isEmpty() ? account.email : email);
        } else {
            const QString secret = co_await imap_->password(account);
            co_await MailService::testAccount(account, secret, options_.mail.timeouts);
            result = QStringLiteral("IMAP ve SMTP girişi başarılı");
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // With the state gone the caller still gets its text, but no mark is set or cleared.
    if (!live(guard))
        co_return failure ? redactSecrets(QStringLiteral("Bağlantı kurulamadı: ") + state_failure::textOf(failure)) : result;
    if (!failure) {
        if (account.kind == AccountKind::api && account.id) {
            reloginNeeded_.remove(*account.id);
            mark(Aspect::accounts);
        }
        co_return result;
    }
    // An expired session is told apart from other failures because it needs the user: the account
    // is marked for a new sign-in and a fixed text replaces the error's own.
    if (state_failure::sessionExpired(failure)) {
        if (account.id)
            reloginNeeded_.insert(*account.id);
        mark(Aspect::accounts);
        notify();
        co_return QStringLiteral("Oturum geçersiz: yeniden giriş yapın.");
    }
    co_return redactSecrets(QStringLiteral("Bağlantı kurulamadı: ") + state_failure::textOf(failure));
}

// Returns the stored choice if it can still send, otherwise the first enabled account that is not
// local, or nothing. With 7 stored and accounts 3 and 7 enabled the result is 7; once 7 is
// disabled or removed it is 3.
std::optional<Account> AppState::defaultSender()
{
    bool ok = false;
    // A missing or non-numeric setting leaves ok false, so the number is not compared with any id.
    const qint64 wanted = db_->setting(kDefaultSenderKey).value_or(QString()).trimmed().toLongLong(&ok);
    std::optional<Account> first;
    for (const Account &account : std::as_const(accounts_)) {
        if (account.kind == AccountKind::local || !account.enabled)
            continue;
        if (ok && account.id == wanted)
            return account;
        if (!first)
            first = account;
    }
    return first;
}

void AppState::setDefaultSender(const Account &account)
{
    if (!account.id)
        return;
    // Stored as decimal text, the form defaultSender() parses back.
    db_->setSetting(kDefaultSenderKey, QString::number(*account.id));
    mark(Aspect::accounts);
    notify();
}
