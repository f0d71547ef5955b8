/*
 * Runs mail operations as coroutines against a local store, with results, delays, failures and
 * holds chosen by a test. An operation goes through begin(), which counts it and picks its
 * failure, then through pause(), which suspends it on the event loop; after that it rethrows the
 * failure or gives its result. The flag changes write the store before the pause. After a
 * suspension, members may be touched only if the weak life token, copied before it, has not
 * expired.
 */
#include "fake_mail_backend.h"

#include "api/api_exception.h"
#include "core/failure.h"
#include "core/timed_wait.h"
#include "mail/mail_service.h"
#include "mail/mail_service_exception.h"

#include <qcoro/qcorotimer.h>

namespace {

constexpr std::chrono::milliseconds kForever{-1};

// Ends a call whose pause() returned false. It reads no member, so it can still be built once the
// backend object is gone.
MailServiceException gone()
{
    return MailServiceException(QStringLiteral("İşlem durduruldu"));
}

} // namespace

// life_ holds the one strong reference. The int is never read; what counts is whether the weak
// copies in suspended calls have expired. The store is borrowed, not owned.
FakeMailBackend::FakeMailBackend(AppDb &db) : db_(&db), life_(std::make_shared<int>(0)) {}

FakeMailBackend::~FakeMailBackend() = default;

void FakeMailBackend::detach()
{
    // Suspended calls notice this when they next wake up, not right now. A call started later
    // fails as well, because a weak_ptr made from an empty shared_ptr counts as expired.
    life_.reset();
}

// ---- Scripts

void FakeMailBackend::script(qint64 accountId, SyncScript script)
{
    scripts_[accountId].append(std::move(script));
}

void FakeMailBackend::setDefaultSync(SyncScript script)
{
    defaultSync_ = std::move(script);
}

void FakeMailBackend::setDelay(Op op, std::chrono::milliseconds delay)
{
    delays_.insert(op, delay);
}

void FakeMailBackend::failNext(Op op, std::exception_ptr failure, int times)
{
    failures_[op].append({std::move(failure), times, std::nullopt});
}

void FakeMailBackend::failAlways(Op op, std::exception_ptr failure)
{
    // begin() takes the first entry that matches, so a failure added for the same op after this
    // one is not reached until clearFailures().
    failures_[op].append({std::move(failure), -1, std::nullopt});
}

void FakeMailBackend::failFor(Op op, qint64 accountId, std::exception_ptr failure, int times)
{
    failures_[op].append({std::move(failure), times, accountId});
}

void FakeMailBackend::clearFailures()
{
    // Calls already past begin() keep the failure they took, as each holds its own exception_ptr.
    failures_.clear();
}

std::exception_ptr FakeMailBackend::apiFailure(qint64 status, QString code, QString message)
{
    return std::make_exception_ptr(ApiException(status, std::move(code), std::move(message)));
}

std::exception_ptr FakeMailBackend::mailFailure(QString message)
{
    return std::make_exception_ptr(MailServiceException(std::move(message)));
}

std::exception_ptr FakeMailBackend::authFailure(QString message)
{
    return std::make_exception_ptr(MailAuthException(std::move(message), false));
}

void FakeMailBackend::hold(Holds &holds, qint64 key)
{
    // An existing shot is kept: replacing it would strand the calls waiting on the old one, which
    // release() could then no longer find.
    if (!holds.contains(key))
        holds.insert(key, std::make_shared<OneShot>());
}

void FakeMailBackend::release(Holds &holds, qint64 key)
{
    // Taken out first: firing resumes the waiting calls right here, and one may hold again.
    const std::shared_ptr<OneShot> shot = holds.take(key);
    // take() gives null for a key that is not held, so a release without a hold does nothing.
    if (shot)
        shot->fire(true);
}

void FakeMailBackend::hold(qint64 accountId) { hold(syncHolds_, accountId); }
void FakeMailBackend::release(qint64 accountId) { release(syncHolds_, accountId); }
void FakeMailBackend::holdBody(qint64 mailId) { hold(bodyHolds_, mailId); }
void FakeMailBackend::releaseBody(qint64 mailId) { release(bodyHolds_, mailId); }

void FakeMailBackend::setAttachmentBytes(qint64 mailId, const QString &part, QByteArray bytes)
{
    attachmentBytes_.insert({mailId, part}, std::move(bytes));
}

// ---- Records

int FakeMailBackend::syncCount(qint64 accountId) const
{
    int count = 0;
    for (const SyncCall &call : syncCalls_)
        count += call.accountId == accountId ? 1 : 0;
    return count;
}

int FakeMailBackend::runningSyncs(std::optional<qint64> accountId) const
{
    return accountId ? running_.value(*accountId) : totalRunning_;
}

int FakeMailBackend::maxConcurrentSyncs(std::optional<qint64> accountId) const
{
    return accountId ? maxRunning_.value(*accountId) : maxTotalRunning_;
}

// ---- Helpers

std::exception_ptr FakeMailBackend::begin(Op op, qint64 accountId)
{
    // Counted before a failure is looked for, so calls that are going to fail are in the count
    // too.
    calls_[op] += 1;
    auto found = failures_.find(op);
    if (found == failures_.end())
        return {};
    QList<Failing> &list = *found;
    for (qsizetype i = 0; i < list.size(); ++i) {
        Failing &entry = list[i];
        // An entry for another account is passed over without using up one of its times.
        if (entry.accountId && *entry.accountId != accountId)
            continue;
        // Copied before removeAt(), which destroys the element that entry refers to.
        std::exception_ptr failure = entry.failure;
        // With times = 2 the first match leaves 1, the second reaches 0 and drops the entry. A
        // negative count is not touched, so that entry stays.
        if (entry.times > 0 && --entry.times == 0)
            list.removeAt(i);
        return failure;
    }
    return {};
}

QCoro::Task<bool> FakeMailBackend::pause(Op op, std::chrono::milliseconds extra, Holds *holds, qint64 key)
{
    // The token lives in the coroutine frame, so the checks below do not read life_ from an object
    // that may be destroyed by then.
    const Life life = life_;
    const std::chrono::milliseconds delay = delays_.value(op, std::chrono::milliseconds(0)) + extra;
    co_await QCoro::sleepFor(delay);
    // Must come before the hold lookup, since holds points into the backend.
    if (life.expired())
        co_return false;
    // Looked up after the delay, so a hold set while the call was waiting still stops it.
    const std::shared_ptr<OneShot> shot = holds ? holds->value(key) : nullptr;
    // The local shared_ptr keeps the shot alive during the wait, although release() has already
    // taken it out of the hash when it fires.
    if (shot) {
        OneShot *raw = shot.get();
        co_await waitForShot(raw, kForever);
    }
    // Checked a second time because the backend may have been detached while the call was held.
    co_return !life.expired();
}

// ---- MailBackend

QCoro::Task<QList<qint64>> FakeMailBackend::syncAccount(Account account, std::function<void(QString)> progress,
                                                        SyncOptions options)
{
    // An account that has no id yet is recorded under 0.
    const qint64 id = account.id.value_or(0);
    syncCalls_.append({id, options.quick});
    std::exception_ptr failure = begin(Op::sync, id);
    QList<SyncScript> &queued = scripts_[id];
    // Taken before the first suspension, so overlapping syncs of one account get different
    // scripts, in call order.
    const SyncScript script = queued.isEmpty() ? defaultSync_ : queued.takeFirst();
    // The script's failure wins, but an entry that begin() matched has been used up all the same.
    if (script.failure)
        failure = script.failure;

    // A separate token for the catch block, which has to tell a failed sync from a detached
    // backend.
    const Life life = life_;
    running_[id] += 1;
    // The peak only rises: two overlapping syncs of an account give 2, and it stays 2 after
    // running_ falls back to 1.
    maxRunning_[id] = std::max(maxRunning_.value(id), running_.value(id));
    totalRunning_ += 1;
    maxTotalRunning_ = std::max(maxTotalRunning_, totalRunning_);

    QList<qint64> ids;
    try {
        for (const QString &text : script.progress) {
            if (progress)
                progress(text);
        }
        if (!co_await pause(Op::sync, script.delay, &syncHolds_, id))
            throw gone();
        if (failure)
            std::rethrow_exception(failure);
        if (script.produce)
            ids = script.produce(*db_, account);
        db_->markAccountSync(id);
    } catch (const std::exception &e) {
        // Like a real backend: the failure is stamped on the account, then escapes.
        if (!life.expired()) {
            // Skipped when detached, because the counters are members of an object that may no
            // longer exist.
            running_[id] -= 1;
            totalRunning_ -= 1;
            if (db_->isOpen())
                db_->markAccountSync(id, failureText(e));
        }
        throw;
    }
    // Reached only on success. The catch block lowers the counters itself and rethrows, so a sync
    // is not subtracted twice.
    running_[id] -= 1;
    totalRunning_ -= 1;
    co_return ids;
}

QCoro::Task<std::optional<MailItem>> FakeMailBackend::ensureBody(MailItem mail)
{
    if (mail.hasBody) {
        // Nothing to fetch: no delay, hold or failure applies.
        calls_[Op::body] += 1;
        co_return mail;
    }
    const std::exception_ptr failure = begin(Op::body, mail.accountId);
    bodyCalls_.append(mail.id);
    if (!co_await pause(Op::body, {}, &bodyHolds_, mail.id))
        throw gone();
    if (failure)
        std::rethrow_exception(failure);
    // The mail may have been deleted from the store while the call was waiting.
    if (!db_->mail(mail.id))
        co_return std::nullopt;
    const QString text = QStringLiteral("Gövde %1").arg(mail.id);
    const QString snippet = mail.snippet.isEmpty() ? text : mail.snippet;
    db_->setFullBody(mail.id, mail.attachments, QString(), snippet, text);
    // Read back, so the caller gets the mail as the store now has it and not its own older copy.
    std::optional<MailItem> stored = db_->mail(mail.id);
    co_return stored;
}

QCoro::Task<QByteArray> FakeMailBackend::attachment(MailItem mail, AttachmentInfo info)
{
    const std::exception_ptr failure = begin(Op::attachment, mail.accountId);
    attachmentCalls_.append({mail.id, info.part});
    if (!co_await pause(Op::attachment, {}, nullptr, 0))
        throw gone();
    if (failure)
        std::rethrow_exception(failure);
    const auto found = attachmentBytes_.constFind({mail.id, info.part});
    // Bytes that were not set beforehand count as a failure, not as an empty attachment.
    if (found == attachmentBytes_.cend())
        throw MailServiceException(QStringLiteral("Ek bulunamadı"));
    QByteArray bytes = *found;
    co_return bytes;
}

QCoro::Task<> FakeMailBackend::moveTo(MailItem mail, MailFolder folder)
{
    const std::exception_ptr failure = begin(Op::move, mail.accountId);
    if (!co_await pause(Op::move, {}, nullptr, 0))
        throw gone();
    if (failure)
        std::rethrow_exception(failure);
    db_->moveMail(mail.id, folder.id);
}

QCoro::Task<> FakeMailBackend::moveToTrash(MailItem mail)
{
    const std::exception_ptr failure = begin(Op::trash, mail.accountId);
    if (!co_await pause(Op::trash, {}, nullptr, 0))
        throw gone();
    if (failure)
        std::rethrow_exception(failure);
    const std::optional<qint64> trash = db_->folderIdByRole(mail.accountId, FolderRole::trash);
    // A mail already in the trash, or in an account without a trash folder, is deleted for good.
    if (trash && *trash != mail.folderId)
        db_->moveMail(mail.id, *trash);
    else
        db_->deleteMail(mail.id);
}

// The two flag changes write the store before they "reach the server", as the real backends
// do, so a failure leaves the local change in place.
QCoro::Task<> FakeMailBackend::setSeen(MailItem mail, bool seen)
{
    const std::exception_ptr failure = begin(Op::seen, mail.accountId);
    // QCoro tasks start running at once, so the store has the change before the caller gets the
    // task back.
    db_->setSeen(mail.id, seen);
    if (!co_await pause(Op::seen, {}, nullptr, 0))
        throw gone();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> FakeMailBackend::setFlagged(MailItem mail, bool flagged)
{
    const std::exception_ptr failure = begin(Op::flag, mail.accountId);
    db_->setFlagged(mail.id, flagged);
    if (!co_await pause(Op::flag, {}, nullptr, 0))
        throw gone();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> FakeMailBackend::send(Outgoing outgoing)
{
    const std::exception_ptr failure = begin(Op::send, outgoing.account.id.value_or(0));
    if (!co_await pause(Op::send, {}, nullptr, 0))
        throw gone();
    if (failure)
        std::rethrow_exception(failure);
    sent_.append(std::move(outgoing));
}
