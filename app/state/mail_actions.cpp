/*
 * Carries out the user's mail actions: the change goes to the mail's backend, a failure to the
 * error handler with a prefix, and the list is then reloaded. Actions on one mail share
 * serverAction() and those on the checked mails share bulk(), both taking the backend call as a
 * function. Coroutines that use this object after a suspension take a guard first and check it
 * afterwards, since the window's state may be gone by then. Exceptions are held in an
 * exception_ptr so that this check comes before any handling.
 */
#include "state/mail_actions.h"

#include "core/async.h"
#include "core/redact.h"
#include "mail/mail_backend.h"
#include "mail/mail_service_exception.h"
#include "state/mail_list_state.h"
#include "state/state_context.h"
#include "state/state_exception.h"
#include "state/state_failure.h"
#include "state/sync_engine.h"
#include "store/app_db.h"
#include "store/store_writer.h"

namespace {

const QString kBodyFailed = QStringLiteral("İçerik indirilemedi");
const QString kSeenFailed = QStringLiteral("Okundu işareti sunucuya yazılamadı");
const QString kFlagFailed = QStringLiteral("Bayrak sunucuya yazılamadı");
const QString kTrashFailed = QStringLiteral("Silinemedi");
const QString kMoveFailed = QStringLiteral("Taşınamadı");
const QString kAttachmentFailed = QStringLiteral("Ek indirilemedi");
const QString kAnsweredFailed = QStringLiteral("Mail gönderildi, yanıtlandı işareti kaydedilemedi");
// A stored mail above this size on its server is read on the store writer's thread: reading
// megabytes of body on the window's connection held the window up for tens of milliseconds.
constexpr qint64 kReadAsideBytes = 1'048'576;

std::exception_ptr noAccount()
{
    return std::make_exception_ptr(StateException(StateException::kNoAccount));
}

} // namespace

MailActions::MailActions(StateContext &context, MailListState &list, SyncEngine &sync)
    : StatePart(context), list_(list), sync_(sync)
{
}

// ---- Opening

QCoro::Task<> MailActions::open(MailItem mail)
{
    const AliveToken::Guard guard = ctx_.guard();
    // Only a stored body above 1,048,576 bytes takes this way: the mail is shown as pending and
    // notified before the read suspends. A mail of 200,000 bytes is opened directly in the else
    // branch.
    if (mail.hasBody && ctx_.db().mailSize(mail.id) > kReadAsideBytes) {
        list_.openPending(mail);
        ctx_.notify();
        const qint64 id = mail.id;
        std::optional<MailItem> loaded;
        try {
            auto reading = ctx_.writer().run([id](AppDb &db) { return db.mail(id); });
            loaded = co_await std::move(reading);
        } catch (...) {
            // The writer is closed or failed: read it here below.
        }
        if (!live(guard))
            co_return;
        // Empty both when the read threw and when the writer found no such mail; either way the
        // window's own connection is asked once more.
        if (!loaded)
            loaded = ctx_.db().mail(id);
        list_.endLoading(id, loaded);
    } else {
        list_.open(mail);
    }
    ctx_.notify();
    MailBackend *backend = ctx_.backendOf(mail);
    // This test and the later ones look at the copy passed in, which nothing here changes, so at
    // the end they still tell what this call had to do.
    if (!mail.hasBody) {
        list_.startLoading(mail.id);
        ctx_.notify();
        std::optional<MailItem> loaded;
        std::exception_ptr failure;
        // Without a backend no body is fetched and no error is raised, but endLoading() still runs
        // and pairs with startLoading().
        if (backend) {
            try {
                loaded = co_await backend->ensureBody(mail);
            } catch (...) {
                failure = std::current_exception();
            }
        }
        if (!live(guard))
            co_return;
        list_.endLoading(mail.id, loaded);
        if (failure)
            ctx_.handleError(ctx_.roster().accountOf(mail), failure, kBodyFailed);
    }
    if (!mail.seen) {
        // On the writer's window lane; the list read below waits for it.
        QCoro::Task<> seenWrite = ctx_.writer().runFirst([id = mail.id](AppDb &db) { db.setSeen(id, true); });
        co_await std::move(seenWrite);
        if (!live(guard))
            co_return;
        // Not awaited, so a slow server does not hold up the reload of the list.
        if (backend)
            fireAndForget(markSeenOnServer(mail, backend), QStringLiteral("okundu işareti"));
        list_.reload();
    }
    // A mail that had its body and was read changed nothing after the first notification.
    if (!mail.hasBody || !mail.seen)
        ctx_.notify();
}

QCoro::Task<> MailActions::markSeenOnServer(MailItem mail, MailBackend *backend)
{
    // Takes its own guard and catches everything itself, because open() does not wait for the
    // outcome. The local read mark stays even when the server refuses.
    const AliveToken::Guard guard = ctx_.guard();
    std::exception_ptr failure;
    try {
        co_await backend->setSeen(mail, true);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && live(guard))
        ctx_.handleError(ctx_.roster().accountOf(mail), failure, kSeenFailed);
}

QCoro::Task<> MailActions::openById(qint64 id)
{
    if (ctx_.disposed())
        co_return;
    const std::optional<MailItem> mail = ctx_.db().mail(id);
    if (mail)
        co_await open(*mail);
}

// ---- One mail on the server

QCoro::Task<> MailActions::serverAction(MailItem mail, ServerStep step, QString prefix, StepKind kind)
{
    const AliveToken::Guard guard = ctx_.guard();
    std::exception_ptr failure;
    MailBackend *backend = ctx_.backendOf(mail);
    // The two kinds differ when there is no backend: trash() ends in an error under its prefix and
    // the mail stays open, while toggleFlag() passes quietly on to the reload.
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
    // Only a removal that succeeded closes the open mail; a failed one leaves it in view. The
    // reload below follows in both cases.
    if (failure)
        ctx_.handleError(ctx_.roster().accountOf(mail), failure, prefix);
    else if (kind == StepKind::removal)
        list_.closeIfOpen(mail.id);
    // Read on the store's reader: a flag toggled while a sync stores its batches would
    // otherwise hold the loop for the whole reload.
    QCoro::Task<> reloaded = list_.reloadOffLoop();
    co_await std::move(reloaded);
    if (!live(guard))
        co_return;
    ctx_.notify();
}

QCoro::Task<> MailActions::markRead(MailItem mail)
{
    // Read here whatever the server says.
    const AliveToken::Guard guard = ctx_.guard();
    // Must come before the server step, whose reload then already finds the mail read. An
    // exception from this write leaves markRead() without asking the server.
    QCoro::Task<> seenWrite = ctx_.writer().runFirst([id = mail.id](AppDb &db) { db.setSeen(id, true); });
    co_await std::move(seenWrite);
    if (!live(guard))
        co_return;
    ServerStep step = [](MailBackend *backend, MailItem m) { return backend->setSeen(m, true); };
    const QString prefix = kSeenFailed;
    co_await serverAction(mail, std::move(step), prefix, StepKind::change);
}

QCoro::Task<> MailActions::markUnread(MailItem mail)
{
    ServerStep step = [](MailBackend *backend, MailItem m) { return backend->setSeen(m, false); };
    // Left empty: unlike the other actions on one mail, a failure here reaches the error handler
    // without an introducing text.
    const QString prefix;
    co_await serverAction(mail, std::move(step), prefix, StepKind::change);
}

QCoro::Task<> MailActions::toggleFlag(MailItem mail)
{
    // Worked out once from the caller's copy and not from the store: a copy with flagged false
    // sends true, even if the flag was set elsewhere meanwhile.
    const bool flagged = !mail.flagged;
    ServerStep step = [flagged](MailBackend *backend, MailItem m) { return backend->setFlagged(m, flagged); };
    const QString prefix = kFlagFailed;
    co_await serverAction(mail, std::move(step), prefix, StepKind::change);
}

QCoro::Task<> MailActions::trash(MailItem mail)
{
    ServerStep step = [](MailBackend *backend, MailItem m) { return backend->moveToTrash(m); };
    const QString prefix = kTrashFailed;
    co_await serverAction(mail, std::move(step), prefix, StepKind::removal);
}

QCoro::Task<> MailActions::moveTo(MailItem mail, MailFolder folder)
{
    // The folder is captured by value, and the step lives in serverAction()'s parameters until the
    // awaited move has ended.
    ServerStep step = [folder](MailBackend *backend, MailItem m) { return backend->moveTo(m, folder); };
    const QString prefix = kMoveFailed;
    co_await serverAction(mail, std::move(step), prefix, StepKind::removal);
}

QCoro::Task<QByteArray> MailActions::attachment(MailItem mail, AttachmentInfo info)
{
    MailBackend *backend = ctx_.backendOf(mail);
    if (!backend)
        throw StateException(StateException::kNoAccount);
    const AliveToken::Guard guard = ctx_.guard();
    // Looked up before the download, so an error is reported for the account as it was when the
    // request began.
    const std::optional<Account> account = ctx_.roster().accountOf(mail);
    std::exception_ptr failure;
    QByteArray bytes;
    try {
        bytes = co_await backend->attachment(mail, info);
    } catch (...) {
        failure = std::current_exception();
    }
    // The caller gets the exception in either case; the error bar is told only while the state is
    // alive.
    if (failure) {
        if (live(guard))
            ctx_.handleError(account, failure, kAttachmentFailed);
        std::rethrow_exception(failure);
    }
    co_return bytes;
}

QCoro::Task<QList<std::optional<QByteArray>>> MailActions::inlineParts(MailItem mail, QList<AttachmentInfo> infos)
{
    MailBackend *backend = ctx_.backendOf(mail);
    // One empty entry per requested part: three infos give three empty entries, so the caller can
    // match parts by position even when nothing was fetched.
    QList<std::optional<QByteArray>> none(infos.size());
    if (!backend)
        co_return none;
    try {
        // Nothing of this object is used after the await, so this coroutine needs no guard.
        auto fetch = backend->parts(mail, infos);
        QList<std::optional<QByteArray>> got = co_await std::move(fetch);
        co_return got;
    } catch (...) {
        qDebug() << "inline images not fetched:" << redactSecrets(state_failure::textOf(std::current_exception()));
    }
    co_return none;
}

QCoro::Task<QString> MailActions::send(Outgoing outgoing)
{
    const AliveToken::Guard guard = ctx_.guard();
    const Account account = outgoing.account;
    MailBackend &backend = ctx_.backendFor(account);
    std::exception_ptr failure;
    std::exception_ptr unmarked;
    QString note;
    // The two named exceptions mean that the mail has already left, so they are kept apart from
    // failure. Only the last catch makes send() throw; treating the others alike would invite the
    // user to send the mail twice.
    try {
        co_await backend.send(outgoing);
    } catch (const SentButNotMarkedException &) {
        unmarked = std::current_exception();
    } catch (const SentCopyFailedException &e) {
        note = e.message();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Only an expired session changes anything here, and only for an account that has an id to
        // mark. Other failures are left to the caller, with no text in the error bar.
        if (live(guard) && account.id && state_failure::sessionExpired(failure)) {
            ctx_.roster().needsSignIn(*account.id);
            ctx_.notify();
        }
        std::rethrow_exception(failure);
    }
    // The sending itself succeeded, so the note is still returned although the window can no
    // longer be updated.
    if (!live(guard))
        co_return note;
    // The mail went out: a source the store would not mark answered, a Sent copy the server
    // refused, are only told.
    if (unmarked)
        ctx_.handleError(account, unmarked, kAnsweredFailed);
    if (!note.isEmpty())
        ctx_.bars().setErrorText(note);
    sync_.scheduleSyncAfterSend();
    // The lists on the store's reader: the send's end is no turn of bulk reads on the window.
    QCoro::Task<> refreshed = list_.refresh();
    co_await std::move(refreshed);
    co_return note;
}

// ---- The checked mails

QCoro::Task<> MailActions::bulk(BulkAction action, QString prefix, bool closesOpenMail)
{
    const AliveToken::Guard guard = ctx_.guard();
    QSet<qint64> failedAccounts;
    // A copy of its own, so checks changed during the awaits do not alter which mails this run
    // handles.
    const QList<MailItem> mails = list_.checkedMails();
    for (const MailItem &mail : mails) {
        const std::optional<Account> account = ctx_.roster().accountOf(mail);
        // A checked mail without an account is passed over without an error, unlike a single
        // removal, which fails.
        if (!account)
            continue;
        MailBackend *backend = &ctx_.backendFor(*account);
        std::exception_ptr failure;
        try {
            co_await action(mail, backend);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!live(guard))
            co_return;
        if (!failure) {
            if (closesOpenMail)
                list_.closeIfOpen(mail.id);
            continue;
        }
        // One text per account: the first failure says it all for that account.
        if (!failedAccounts.contains(*account->id)) {
            // Later mails of that account are still tried. Three failures at one account and one
            // at another raise two texts.
            failedAccounts.insert(*account->id);
            ctx_.handleError(account, failure, prefix);
        }
    }
    // The checks go for all mails, those that failed included, and this is also reached when
    // nothing was checked.
    list_.forgetChecks();
    list_.reload();
    ctx_.notify();
}

QCoro::Task<> MailActions::bulkTrash()
{
    BulkAction action = [](MailItem mail, MailBackend *backend) { return backend->moveToTrash(mail); };
    const QString prefix = kTrashFailed;
    co_await bulk(std::move(action), prefix, true);
}

QCoro::Task<> MailActions::bulkFlag()
{
    BulkAction action = [](MailItem mail, MailBackend *backend) { return backend->setFlagged(mail, true); };
    const QString prefix = kFlagFailed;
    co_await bulk(std::move(action), prefix);
}

QCoro::Task<> MailActions::bulkSeen(bool seen)
{
    // Only marking as read is written to the store first; marking as unread goes through the
    // backends alone.
    if (seen) {
        // Read here whatever the servers say: one write on the writer's window lane.
        const AliveToken::Guard guard = ctx_.guard();
        QList<qint64> ids;
        // The same account test as in bulk(), so that a mail the server step would skip is not
        // marked read here either.
        for (const MailItem &mail : list_.checkedMails())
            if (ctx_.roster().accountOf(mail))
                ids << mail.id;
        std::exception_ptr failure;
        try {
            QCoro::Task<> write = ctx_.writer().runFirst([ids](AppDb &db) {
                for (qint64 id : ids)
                    db.setSeen(id, true);
            });
            co_await std::move(write);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!live(guard))
            co_return;
        // Reported without an account, since the one write covers mails of several. The server
        // step below runs all the same.
        if (failure)
            ctx_.handleError(std::nullopt, failure, kSeenFailed);
    }
    BulkAction action = [seen](MailItem mail, MailBackend *backend) { return backend->setSeen(mail, seen); };
    const QString prefix = kSeenFailed;
    co_await bulk(std::move(action), prefix);
}
