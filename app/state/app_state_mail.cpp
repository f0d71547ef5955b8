// Mail actions and the bulk selection: every action writes through the mail's backend, reloads
// the lists and notifies; a failure becomes the error-bar text.
#include "state/app_state.h"

#include "state/state_failure.h"

#include <QTimer>

namespace {

// Turns what the user does with mails into backend calls and state changes. Single-mail actions
// wrap one backend call in a ServerStep that serverAction runs; the bulk ones wrap theirs in a
// BulkAction that bulk runs for each ticked mail. These and open pass a failure to handleError,
// which picks the text and notes expired sessions. Each coroutine that suspends on a backend takes
// a guard first and tests it after resuming, because the state may have been destroyed in between.
// Changes are marked by aspect and then announced with notify.
const QString kBodyFailed = QStringLiteral("İçerik indirilemedi");
const QString kSeenFailed = QStringLiteral("Okundu işareti sunucuya yazılamadı");
const QString kFlagFailed = QStringLiteral("Bayrak sunucuya yazılamadı");
const QString kTrashFailed = QStringLiteral("Silinemedi");
const QString kMoveFailed = QStringLiteral("Taşınamadı");
const QString kAttachmentFailed = QStringLiteral("Ek indirilemedi");

std::exception_ptr noAccount()
{
    // Built as an exception_ptr rather than thrown, so a missing account goes down the same
    // reporting path as a backend failure.
    return std::make_exception_ptr(StateException(StateException::kNoAccount));
}

} // namespace

// An expired session replaces both prefix and message with a request to sign in again, and puts
// the account in reloginNeeded_, whose members syncAll leaves out of its passes. Other failures
// become "prefix: message", or the message alone when the prefix is empty. An account that is
// absent or has no id takes the second path even for an expired session, as there is no id to
// record.
void AppState::handleError(const std::optional<Account> &account, const std::exception_ptr &failure,
                           const QString &prefix)
{
    QString text;
    if (account && account->id && state_failure::sessionExpired(failure)) {
        reloginNeeded_.insert(*account->id);
        mark(Aspect::accounts);
        text = account->email +
               QStringLiteral(": oturum süresi doldu ya da parola değişti. Ayarlar > Hesaplar'dan yeniden giriş yapın.");
    } else {
        const QString message = state_failure::textOf(failure);
        text = prefix.isEmpty() ? message : prefix + QStringLiteral(": ") + message;
    }
    setErrorText(text);
    notify();
}

// Selects the mail at once, so its known fields show while the body is still loading, then fills
// in the body and finally marks it seen. The mail is taken by value because the coroutine needs
// its own copy after suspension.
QCoro::Task<> AppState::open(MailItem mail)
{
    const AliveToken::Guard guard = alive_.guard();
    selected_ = mail;
    mark(Aspect::selection);
    notify();
    MailBackend *backend = backendOf(mail);
    if (!mail.hasBody) {
        loadingFor_ = mail.id;
        mark(Aspect::selection);
        notify();
        std::optional<MailItem> loaded;
        std::exception_ptr failure;
        if (backend) {
            try {
                loaded = co_await backend->ensureBody(mail);
            } catch (...) {
                failure = std::current_exception();
            }
        }
        // Must come before any member is touched: the await may have resumed after the state went
        // away.
        if (!live(guard))
            co_return;
        // Another mail opened meanwhile stays open; this body only replaces this mail.
        if (loaded && selected_ && selected_->id == mail.id)
            selected_ = *loaded;
        // If another mail started loading meanwhile, loadingFor_ holds that mail's id and its
        // loading sign has to stay.
        if (loadingFor_ == mail.id)
            loadingFor_.reset();
        mark(Aspect::selection);
        if (failure)
            handleError(accountOf(mail), failure, kBodyFailed);
    }
    if (!mail.seen) {
        // The local store is written first and without waiting; the server write runs on its own,
        // and its failure does not undo the local mark.
        db_->setSeen(mail.id, true);
        if (backend)
            fireAndForget(markSeenOnServer(mail, backend), QStringLiteral("okundu işareti"));
        reload();
    }
    // A mail that had its body and was read changed nothing after the first notification.
    if (!mail.hasBody || !mail.seen)
        notify();
}

// Runs detached from open, so it takes a guard of its own and reports its failure itself.
QCoro::Task<> AppState::markSeenOnServer(MailItem mail, MailBackend *backend)
{
    const AliveToken::Guard guard = alive_.guard();
    std::exception_ptr failure;
    try {
        co_await backend->setSeen(mail, true);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && live(guard))
        handleError(accountOf(mail), failure, kSeenFailed);
}

// An id that the store no longer knows is ignored without an error.
QCoro::Task<> AppState::openById(qint64 id)
{
    if (disposed_)
        co_return;
    const std::optional<MailItem> mail = db_->mail(id);
    if (mail)
        co_await open(*mail);
}

// Shared path of the single-mail actions. With no backend a change is skipped without an error,
// while a removal fails with noAccount. Only a removal that succeeded closes the open mail, and
// only if that same mail is still selected after the wait. The lists are reloaded after a failure
// as well, so they show what the store really holds.
QCoro::Task<> AppState::serverAction(MailItem mail, ServerStep step, QString prefix, StepKind kind)
{
    const AliveToken::Guard guard = alive_.guard();
    std::exception_ptr failure;
    MailBackend *backend = backendOf(mail);
    if (backend) {
        try {
            co_await step(backend, mail);
        } catch (...) {
            failure = std::current_exception();
        }
    } else if (kind == StepKind::removal) {
        // Removing nothing and calling it done would hide that the mail is still there.
        failure = noAccount();
    }
    if (!live(guard))
        co_return;
    if (failure) {
        handleError(accountOf(mail), failure, prefix);
    } else if (kind == StepKind::removal && selected_ && selected_->id == mail.id) {
        selected_.reset();
        mark(Aspect::selection);
    }
    reload();
    notify();
}

QCoro::Task<> AppState::markRead(MailItem mail)
{
    db_->setSeen(mail.id, true); // read here whatever the server says
    ServerStep step = [](MailBackend *backend, MailItem m) { return backend->setSeen(m, true); };
    const QString prefix = kSeenFailed;
    co_await serverAction(mail, std::move(step), prefix, StepKind::change);
}

// Unlike markRead it writes nothing to the local store itself before the server step. The empty
// prefix makes handleError show the failure's own text alone.
QCoro::Task<> AppState::markUnread(MailItem mail)
{
    ServerStep step = [](MailBackend *backend, MailItem m) { return backend->setSeen(m, false); };
    const QString prefix;
    co_await serverAction(mail, std::move(step), prefix, StepKind::change);
}

QCoro::Task<> AppState::toggleFlag(MailItem mail)
{
    // The new value comes from the caller's copy of the mail and is fixed before the wait; the
    // step captures it by value.
    const bool flagged = !mail.flagged;
    ServerStep step = [flagged](MailBackend *backend, MailItem m) { return backend->setFlagged(m, flagged); };
    const QString prefix = kFlagFailed;
    co_await serverAction(mail, std::move(step), prefix, StepKind::change);
}

QCoro::Task<> AppState::trash(MailItem mail)
{
    ServerStep step = [](MailBackend *backend, MailItem m) { return backend->moveToTrash(m); };
    const QString prefix = kTrashFailed;
    co_await serverAction(mail, std::move(step), prefix, StepKind::removal);
}

QCoro::Task<> AppState::moveTo(MailItem mail, MailFolder folder)
{
    ServerStep step = [folder](MailBackend *backend, MailItem m) { return backend->moveTo(m, folder); };
    const QString prefix = kMoveFailed;
    // A move counts as a removal: on success the mail is closed if open, and a missing account is
    // an error.
    co_await serverAction(mail, std::move(step), prefix, StepKind::removal);
}

// Reports a failure in the error bar and also rethrows it, so the caller never mistakes empty
// bytes for a finished download. Without a backend it throws before anything is reported.
QCoro::Task<QByteArray> AppState::attachment(MailItem mail, AttachmentInfo info)
{
    MailBackend *backend = backendOf(mail);
    if (!backend)
        throw StateException(StateException::kNoAccount);
    const AliveToken::Guard guard = alive_.guard();
    // Looked up before the wait, so a failure is still tied to this account if the account list
    // changes during the download.
    const std::optional<Account> account = accountOf(mail);
    std::exception_ptr failure;
    QByteArray bytes;
    try {
        bytes = co_await backend->attachment(mail, info);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (live(guard))
            handleError(account, failure, kAttachmentFailed);
        std::rethrow_exception(failure);
    }
    co_return bytes;
}

// The failure goes to the caller and not to the error bar; here only an expired session is
// recorded, so that the account asks for a new login. The rethrow happens even when the state is
// gone, whereas reload and the later sync need it alive.
QCoro::Task<> AppState::send(Outgoing outgoing)
{
    const AliveToken::Guard guard = alive_.guard();
    const Account account = outgoing.account;
    MailBackend &backend = backendFor(account);
    std::exception_ptr failure;
    try {
        co_await backend.send(outgoing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (live(guard) && account.id && state_failure::sessionExpired(failure)) {
            reloginNeeded_.insert(*account.id);
            mark(Aspect::accounts);
            notify();
        }
        std::rethrow_exception(failure);
    }
    if (!live(guard))
        co_return;
    reload();
    notify();
    scheduleSyncAfterSend();
}

void AppState::scheduleSyncAfterSend()
{
    // A compose window's state never syncs on its own; the main window's next tick brings the copy.
    if (!options_.autoSync)
        return;
    // Passing this as the context object makes Qt drop the callback if the state is destroyed
    // before the timer fires.
    QTimer::singleShot(options_.timings.syncAfterSend, this, [this] {
        SyncAllOptions pass;
        pass.quick = true;
        pass.quiet = true;
        fireAndForget(syncAll(pass), QStringLiteral("senkron"));
    });
}

// ---- Bulk selection

void AppState::toggleCheck(const MailItem &mail)
{
    // QSet::remove returns false when the id was not in the set, which is exactly the case where
    // it has to be ticked.
    if (!checked_.remove(mail.id))
        checked_.insert(mail.id);
    mark(Aspect::checks);
    notify();
}

void AppState::checkAll()
{
    QSet<qint64> ids;
    for (const MailItem &mail : std::as_const(mails_))
        ids.insert(mail.id);
    // Replaces the set instead of adding to it, so ticks of mails outside the current list are
    // dropped.
    checked_ = std::move(ids);
    mark(Aspect::checks);
    notify();
}

void AppState::clearChecks()
{
    if (checked_.isEmpty())
        return;
    checked_.clear();
    mark(Aspect::checks);
    notify();
}

// Follows the order of mails_, not that of the set, and leaves out ticked ids that are not in the
// current list.
QList<MailItem> AppState::checkedMails() const
{
    QList<MailItem> result;
    for (const MailItem &mail : mails_)
        if (checked_.contains(mail.id))
            result << mail;
    return result;
}

// Works through a copy of the ticked mails one after another, so a reload during a wait cannot
// disturb the loop. A failure does not stop the rest, and mails whose account is unknown are
// passed over. With three failures in one account and one in another, handleError runs twice.
QCoro::Task<> AppState::bulk(BulkAction action, QString prefix, bool closesOpenMail)
{
    const AliveToken::Guard guard = alive_.guard();
    QSet<qint64> failedAccounts;
    const QList<MailItem> mails = checkedMails();
    for (const MailItem &mail : mails) {
        const std::optional<Account> account = accountOf(mail);
        if (!account)
            continue;
        MailBackend *backend = &backendFor(*account);
        std::exception_ptr failure;
        try {
            co_await action(mail, backend);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!live(guard))
            co_return;
        if (!failure) {
            if (closesOpenMail && selected_ && selected_->id == mail.id) {
                selected_.reset();
                mark(Aspect::selection);
            }
            continue;
        }
        // One text per account: the first failure says it all for that account.
        if (!failedAccounts.contains(*account->id)) {
            failedAccounts.insert(*account->id);
            handleError(account, failure, prefix);
        }
    }
    // Ticks are cleared for failed mails too; a retry needs a new selection.
    checked_.clear();
    mark(Aspect::checks);
    reload();
    notify();
}

QCoro::Task<> AppState::bulkTrash()
{
    BulkAction action = [](MailItem mail, MailBackend *backend) { return backend->moveToTrash(mail); };
    const QString prefix = kTrashFailed;
    co_await bulk(std::move(action), prefix, true);
}

QCoro::Task<> AppState::bulkFlag()
{
    BulkAction action = [](MailItem mail, MailBackend *backend) { return backend->setFlagged(mail, true); };
    const QString prefix = kFlagFailed;
    co_await bulk(std::move(action), prefix);
}

QCoro::Task<> AppState::bulkSeen(bool seen)
{
    // The action captures the store's raw pointer, which is valid only while the state lives; bulk
    // checks that after each wait, before it calls the action again.
    AppDb *db = db_.get();
    BulkAction action = [db, seen](MailItem mail, MailBackend *backend) {
        // Only marking as read is written locally ahead of the server call; marking as unread is
        // left to the backend.
        if (seen)
            db->setSeen(mail.id, true);
        return backend->setSeen(mail, seen);
    };
    const QString prefix = kSeenFailed;
    co_await bulk(std::move(action), prefix);
}
