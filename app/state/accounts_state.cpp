/*
 * Carries accounts through connecting, switching on and off, signing in again, checking the
 * connection and removal, and picks the default sender. The longer methods are coroutines with one
 * pattern: row changes run on the store's writer, and after a co_await the guard taken at the
 * start is checked with live() before the state is touched again. Changes then reach the window
 * through a list reload and ctx_.notify(), often with a background sync behind them. Order
 * matters: a new row is stored before its secret, while on removal the sign-in goes before the
 * row.
 */
#include "state/accounts_state.h"

#include "ai/agent_client.h"
#include "api/api_backend.h"
#include "auth/oauth_config.h"
#include "auth/oauth_exception.h"
#include "auth/oauth_service.h"
#include "core/json.h"
#include "core/redact.h"
#include "core/timed_wait.h"
#include "mail/local_backend.h"
#include "mail/mail_service.h"
#include "platform/secure_store.h"
#include "state/mail_list_state.h"
#include "state/state_context.h"
#include "state/state_exception.h"
#include "state/state_failure.h"
#include "state/sync_engine.h"
#include "state/sync_health.h"
#include "store/app_db.h"
#include "store/store_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The value is the account's id as decimal text, written by setDefaultSender and parsed by
// defaultSender.
const QString kDefaultSenderKey = QStringLiteral("default_sender");

// Anything but password counts, so a value added to AuthType is taken for OAuth without a change
// here.
bool usesOAuth(const Account &account)
{
    return account.auth != AuthType::password;
}

// The archive folder with its files; a link in its place is removed as a link, never followed.
void removeArchiveFolder(qint64 accountId)
{
    const QString path = LocalBackend::archiveDir(accountId);
    const QFileInfo info(path);
    // The link test has to come first: isDir() is also true for a link to a folder.
    if (info.isSymLink())
        QFile::remove(path);
    else if (info.isDir())
        QDir(path).removeRecursively();
}

// A stored account added again: the new servers and sign-in over the stored row, which keeps
// its id, colour, name, legacy signature and origin.
Account reAddedAccount(const Account &stored, const Account &fresh)
{
    // Starts from the fresh account and copies the kept fields back, so a field added to Account
    // later takes the fresh value unless it is listed here. An account that was switched off comes
    // back switched on.
    Account again = fresh;
    again.id = stored.id;
    again.colorValue = stored.colorValue;
    again.displayName = stored.displayName;
    again.signature = stored.signature;
    again.ownerEmail = stored.ownerEmail;
    again.lastError = stored.lastError;
    again.enabled = true;
    return again;
}

SyncAllOptions quietAccountsPass()
{
    SyncAllOptions pass;
    pass.quiet = true;
    return pass;
}

} // namespace

AccountsState::AccountsState(StateContext &context, MailListState &list, SyncEngine &sync)
    : StatePart(context), list_(list), sync_(sync)
{
}

const QList<Account> &AccountsState::accounts() const
{
    return ctx_.roster().accounts();
}

const QSet<qint64> &AccountsState::reloginNeeded() const
{
    return ctx_.roster().reloginNeeded();
}

std::optional<Account> AccountsState::accountOf(const MailItem &mail) const
{
    return ctx_.roster().accountOf(mail);
}

MailBackend &AccountsState::backendFor(const Account &account)
{
    return ctx_.backendFor(account);
}

// Works in stages: store the row, save the secret, sync once within a time limit, open the inbox.
// A secret that can't be saved undoes the row; a failed first sync is rethrown too, but leaves the
// row and the secret in place. onStep hears folders, then mails with the first progress text, and
// ready only at the successful end.
QCoro::Task<Account> AccountsState::connectNewAccount(Account account, std::function<void(ConnectStep)> onStep,
                                                      ConnectSecrets secrets)
{
    const AliveToken::Guard guard = ctx_.guard();
    // The row first: an address that is already stored (in any letter case, as the secure
    // store's keys are lower-cased) fails here, before the working account's secret could be
    // overwritten. The check and the insert are one transaction on the writer, so another
    // window adding the same address meanwhile cannot slip in between. An account given with
    // the id of a stored one of its address and kind takes that row's place: its servers and
    // sign-in change, its id, colour, name, signatures, contacts and mail stay.
    using Written = std::pair<Account, std::optional<Account>>; // the row, the one it replaced
    QCoro::Task<Written> written = ctx_.writer().runFirst([account](AppDb &db) {
        std::optional<Account> before;
        // The loop runs on after a match, so a second row with the same address still throws. With
        // row 4 stored for an address, an account of that address with id 4 and the same kind sets
        // before; one with no id, with id 5 or of another kind throws.
        for (const Account &stored : db.accounts()) {
            if (stored.email.compare(account.email, Qt::CaseInsensitive) != 0)
                continue;
            if (account.id && stored.id == account.id && stored.kind == account.kind)
                before = stored;
            else
                throw StateException(QStringLiteral("Bu hesap zaten ekli: ") + stored.email);
        }
        // An id that no row of this address carries is an error, not a new account: inserting here
        // would add a row where the caller asked for a replacement.
        if (account.id && !before)
            throw StateException(QStringLiteral("Yeniden eklenecek hesap bulunamadı: ") + account.email);
        if (!before) {
            // The captured account is const inside the lambda, so the new id goes into a copy.
            Account inserted = account;
            inserted.id = db.insertAccount(account);
            return Written{inserted, std::nullopt};
        }
        const Account again = reAddedAccount(*before, account);
        db.updateAccount(again);
        return Written{again, before};
    });
    const Written stored = co_await std::move(written);
    account = stored.first;
    const std::optional<Account> &previous = stored.second;
    // Both outcomes of the write carry an id, so it can be read without a check. From here on
    // account is the row as stored, not the one passed in.
    const qint64 id = *account.id;
    if (!live(guard))
        co_return account;
    // The exception is carried out of the handler because C++ allows no co_await inside a catch
    // block, and undoing the row needs one.
    std::exception_ptr secretFailure;
    try {
        // In this branch an api or local account, or one that came without a password, passes with
        // nothing written and no error.
        if (account.auth == AuthType::password || !secrets.tokens) {
            if (account.kind != AccountKind::api && account.kind != AccountKind::local && secrets.password)
            {
                const QString key = account.secretKey();
                const QString password = *secrets.password;
                co_await ctx_.services().secureStore().write(key, password);
            }
        } else {
            const OAuthTokens tokens = *secrets.tokens;
            co_await ctx_.services().oauth().save(account, tokens);
        }
    } catch (...) {
        secretFailure = std::current_exception();
    }
    if (secretFailure) {
        // No account without its secret: the wizard may simply try again. A row taken over
        // gets its old values back (its old secret was not touched).
        if (live(guard)) {
            QCoro::Task<> undone = ctx_.writer().runFirst([id, previous](AppDb &db) {
                if (previous)
                    db.updateAccount(*previous);
                else
                    db.deleteAccount(id);
            });
            co_await std::move(undone);
        }
        std::rethrow_exception(secretFailure);
    }
    if (previous && live(guard)) {
        // The secret of the sign-in it no longer uses goes; it signs in anew and syncs at once.
        if (usesOAuth(*previous) && !usesOAuth(account))
            co_await ctx_.services().oauth().forget(*previous);
        else if (!usesOAuth(*previous) && usesOAuth(account) && previous->kind != AccountKind::api)
            co_await ctx_.services().secureStore().remove(previous->secretKey());
        if (live(guard)) {
            ctx_.roster().signedIn(id);
            sync_.clearBackOff(id);
        }
    }
    if (!live(guard))
        co_return account;
    list_.reload();
    ctx_.notify();

    // The wizard's steps end with ready; a sync that outlives the wait reports no more steps.
    auto stepsOpen = std::make_shared<bool>(true);
    // Shared because the progress callback can outlive this coroutine's frame: after the time
    // limit the sync goes on and still calls it.
    auto mailsReported = std::make_shared<bool>(false);
    const auto step = [onStep, stepsOpen](ConnectStep value) {
        if (*stepsOpen && onStep)
            onStep(value);
    };
    step(ConnectStep::folders);
    std::function<void(QString)> progress = [context = &ctx_, guard, step, mailsReported](QString text) {
        // The first text counts as the move from folders to mails, whatever it says; later ones
        // only change the status.
        if (!*mailsReported) {
            *mailsReported = true;
            step(ConnectStep::mails);
        }
        if (!context->live(guard))
            return;
        context->bars().setStatus(std::move(text));
        context->notify();
    };
    SyncOptions quick;
    quick.quick = true;
    std::exception_ptr failure;
    // A first sync that outlives the wait shows its mails and a fresh status when it ends.
    auto late = std::make_shared<bool>(false);
    try {
        // The lambda captures nothing on purpose: parameters are copied into the coroutine's
        // frame, while captures would sit in the lambda object, which is gone at the end of this
        // statement although the sync is still running.
        QCoro::Task<QList<qint64>> first =
            [](AccountsState *self, AliveToken::Guard alive, Account target, std::function<void(QString)> report,
               SyncOptions options, std::shared_ptr<bool> lateEnd) -> QCoro::Task<QList<qint64>> {
            // Held back until after the late refresh, so that a sync that fails late also replaces
            // its last progress text.
            std::exception_ptr failure;
            QList<qint64> ids;
            try {
                ids = co_await self->sync_.syncGuarded(target, report, options);
            } catch (...) {
                failure = std::current_exception();
            }
            // True only once the wait below has run out. A sync that ends in time skips this
            // block, as the outer method then does the refresh itself.
            if (*lateEnd && self->live(alive)) {
                self->ctx_.bars().setStatus(settledSyncStatus(self->sync_, self->ctx_.roster().accounts(), self->ctx_.db().now()));
                self->list_.reload();
                self->ctx_.notify();
            }
            if (failure)
                std::rethrow_exception(failure);
            co_return ids;
        }(this, guard, account, progress, quick, late);
        // No value means that the limit passed, which is not an error: the method goes on with the
        // mails that have arrived. An empty list of ids is still a value and counts as done.
        const std::optional<QList<qint64>> done =
            co_await withTimeout(std::move(first), ctx_.timings().firstSyncLimit);
        if (!done)
            *late = true;
    } catch (...) {
        failure = std::current_exception();
    }
    // With the state gone a failure still reaches the caller; only the status, the list and the
    // notification are left out.
    if (!live(guard)) {
        *stepsOpen = false;
        if (failure)
            std::rethrow_exception(failure);
        co_return account;
    }
    if (failure) {
        *stepsOpen = false;
        ctx_.bars().setStatus(settledSyncStatus(sync_, ctx_.roster().accounts(), ctx_.db().now())); // not the last progress text
        list_.reload();
        ctx_.notify();
        std::rethrow_exception(failure);
    }

    list_.reload();
    std::optional<MailFolder> inbox;
    // An account without folders gives an empty list here, so no inbox is found and the list keeps
    // its present source.
    for (const MailFolder &folder : list_.foldersByAccount().value(id))
        if (folder.role == FolderRole::inbox) {
            inbox = folder;
            break;
        }
    if (inbox) {
        QCoro::Task<> shown = list_.selectSource(ListSource::ofFolder(*inbox));
        co_await std::move(shown);
        if (!live(guard)) {
            *stepsOpen = false;
            co_return account;
        }
    } else {
        ctx_.notify();
    }
    // Ready goes out before the flag is cleared; the other way round, step would swallow it.
    step(ConnectStep::ready);
    *stepsOpen = false;

    // Not awaited, so the caller has its account while this pass is still under way.
    sync_.syncInBackground(quietAccountsPass());
    co_return account;
}

// The whole copy goes to updateAccount, not the flag alone, so pass the account as last listed. A
// failed write throws before the list or the sync is touched.
QCoro::Task<> AccountsState::setAccountEnabled(Account account, bool on)
{
    const AliveToken::Guard guard = ctx_.guard();
    account.enabled = on;
    QCoro::Task<> write = ctx_.writer().runFirst([account](AppDb &db) { db.updateAccount(account); });
    co_await std::move(write);
    if (!live(guard))
        co_return;
    // Cleared before the sync below starts, so that earlier failures don't hold the account back.
    if (on && account.id)
        sync_.clearBackOff(*account.id);
    list_.reload();
    ctx_.notify();
    if (on)
        sync_.syncInBackground(quietAccountsPass());
}

// Drops the sign-in or the archive folder first, then the row, then what is remembered in memory.
// If the first step throws, the row is still there and the removal can be tried again. An account
// without an id has no row, so nothing happens.
QCoro::Task<> AccountsState::removeAccount(Account account)
{
    if (!account.id)
        co_return;
    const AliveToken::Guard guard = ctx_.guard();
    const qint64 id = *account.id;
    StateServices &services = ctx_.services();
    // The api kind is tested before usesOAuth: an api account whose auth is not password would
    // otherwise go to the OAuth service and never be logged out.
    if (account.kind == AccountKind::api) {
        co_await services.apiBackend().logout(account);
    } else if (usesOAuth(account)) {
        co_await services.oauth().forget(account);
    } else if (account.kind == AccountKind::local) {
        removeArchiveFolder(id);
    } else {
        const QString key = account.secretKey();
        co_await services.secureStore().remove(key);
    }
    if (!live(guard))
        co_return;
    // All of the account's mail goes with it (and the index its words): on the writer, so the
    // window never waits for that delete.
    QCoro::Task<> deleted = ctx_.writer().run([id](AppDb &db) { db.deleteAccount(id); });
    co_await std::move(deleted);
    if (!live(guard))
        co_return;
    // The roster's reload doesn't clean the set of waiting ids, so the removed one has to be taken
    // out here.
    ctx_.roster().signedIn(id);
    sync_.clearBackOff(id);
    services.agent().resetSession();
    list_.leaveFolderOf(id);
    list_.reload(false);
    ctx_.notify();
}

// The common end of relogin and reconnectOAuth. The new sign-in must be saved before this is
// called, because the sync started at the end relies on it.
QCoro::Task<> AccountsState::signedInAgain(qint64 accountId)
{
    const AliveToken::Guard guard = ctx_.guard();
    QCoro::Task<> marked = ctx_.writer().runFirst([accountId](AppDb &db) { db.markAccountSync(accountId); });
    co_await std::move(marked);
    if (!live(guard))
        co_return;
    ctx_.bars().setErrorText(std::nullopt);
    list_.reload();
    ctx_.notify();
    sync_.syncInBackground({});
}

// A refused login throws before the roster is touched, so the account goes on waiting for its
// sign-in.
QCoro::Task<> AccountsState::relogin(Account account, QString password)
{
    const AliveToken::Guard guard = ctx_.guard();
    co_await ctx_.services().apiBackend().login(account, password);
    if (!live(guard) || !account.id)
        co_return;
    // Has to come before signedInAgain, whose notification would otherwise still show the account
    // as waiting.
    ctx_.roster().signedIn(*account.id);
    co_await signedInAgain(*account.id);
}

QCoro::Task<> AccountsState::reconnectOAuth(Account account)
{
    const AliveToken::Guard guard = ctx_.guard();
    OAuthService &service = ctx_.services().oauth();
    const OAuthProviderConfig config = service.config(account.auth);
    const std::optional<QString> hint = account.email;
    const OAuthSignIn signedIn = co_await service.signIn(config, hint);
    if (!live(guard))
        co_return;
    // The user may pick another account during the sign-in, so the address that comes back is
    // compared, letter case aside. This stands before the save, so tokens of a different account
    // can't replace the stored ones.
    if (signedIn.email.toLower() != account.email.toLower())
        throw OAuthException(QStringLiteral("Farklı bir hesapla oturum açıldı (") + signedIn.email +
                             QStringLiteral("). ") + account.email + QStringLiteral(" ile açın."));
    co_await service.save(account, signedIn.tokens);
    if (!live(guard) || !account.id)
        co_return;
    co_await signedInAgain(*account.id);
}

// Reports a failed connection as text instead of throwing, so callers need no handler for it. What
// it learns about the session also goes into the roster: an expired one is marked as waiting, and
// an api account that passes is cleared.
QCoro::Task<QString> AccountsState::verifyConnection(Account account)
{
    if (account.kind == AccountKind::local)
        co_return QStringLiteral("Arşiv hesabı yalnız bu bilgisayarda; sunucu bağlantısı yok.");
    const AliveToken::Guard guard = ctx_.guard();
    std::exception_ptr failure;
    QString result;
    try {
        StateServices &services = ctx_.services();
        if (account.kind == AccountKind::api) {
            const QString token = co_await services.apiBackend().token(account);
            const Json me = co_await services.apiBackend().api().me(token);
            // An answer without an address falls back to the stored one, so the text doesn't end
            // in a bare separator.
            const QString email = json::text(me, "email");
            result = QStringLiteral("Bağlantı sağlıklı · ") + (email.isEmpty() ? account.email : email);
        } else {
            const QString secret = co_await services.imap().password(account);
            co_await MailService::testAccount(account, secret, ctx_.options().mail.timeouts);
            result = QStringLiteral("IMAP ve SMTP girişi başarılı");
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The message goes through redactSecrets because an exception's text can quote a password or
    // token.
    const auto failed = [&failure] {
        return redactSecrets(QStringLiteral("Bağlantı kurulamadı: ") + state_failure::textOf(failure));
    };
    if (!live(guard))
        co_return failure ? failed() : result;
    if (!failure) {
        // The me call has just succeeded with the saved session, so a waiting mark on the api
        // account is out of date.
        if (account.kind == AccountKind::api && account.id)
            ctx_.roster().signedIn(*account.id);
        co_return result;
    }
    // Only an expired session asks for a new sign-in; another failure, such as a server out of
    // reach, leaves the roster as it is.
    if (state_failure::sessionExpired(failure)) {
        if (account.id)
            ctx_.roster().needsSignIn(*account.id);
        ctx_.mark(StateAspect::accounts);
        ctx_.notify();
        co_return QStringLiteral("Oturum geçersiz: yeniden giriş yapın.");
    }
    co_return failed();
}

bool AccountsState::oauthConfigured(AuthType type)
{
    return OAuthClient::forType(ctx_.db(), type).isConfigured();
}

// The stored choice wins if that account is enabled and not local; otherwise the first such
// account in roster order is used, and nullopt when there is none. With 3 (local), 5, 8 (switched
// off) and 9 listed, a setting of "9" gives 9, while "8" or no setting gives 5.
std::optional<Account> AccountsState::defaultSender()
{
    bool ok = false;
    const qint64 wanted = ctx_.db().setting(kDefaultSenderKey).value_or(QString()).trimmed().toLongLong(&ok);
    std::optional<Account> first;
    for (const Account &account : ctx_.roster().accounts()) {
        if (account.kind == AccountKind::local || !account.enabled)
            continue;
        // A missing or unreadable setting parses to 0 with ok false; without the ok test it would
        // be looked up as id 0.
        if (ok && account.id == wanted)
            return account;
        if (!first)
            first = account;
    }
    return first;
}

// Accepts a local or switched-off account as well; defaultSender passes over it for as long as
// that holds, and the stored choice counts again once the account is enabled.
void AccountsState::setDefaultSender(const Account &account)
{
    if (!account.id)
        return;
    ctx_.storeSetting(kDefaultSenderKey, QString::number(*account.id));
    ctx_.mark(StateAspect::accounts);
    ctx_.notify();
}
