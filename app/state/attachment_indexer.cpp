/*
 * Walks the mails still pending for the attachment index, fetches missing bodies and attachment
 * bytes through the account's backend, extracts their text and writes it with a state through
 * store(). Mails are handled one after another, and indexing_ keeps a second run from starting
 * meanwhile. After a suspension the run checks that the state is still alive and otherwise ends
 * without touching it. A mail that is skipped or not reached gets no state written.
 */
#include "state/attachment_indexer.h"

#include "extract/attachment_text.h"
#include "extract/extract_worker.h"
#include "state/mail_list_state.h"
#include "state/state_context.h"
#include "state/state_failure.h"
#include "store/app_db.h"
#include "store/store_writer.h"

#include <QScopeGuard>

namespace {

const QString kExtractorKey = QStringLiteral("att_extractor");
constexpr int kIndexed = 1;
constexpr int kFailed = 2;
constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;

} // namespace

QCoro::Task<QString> AttachmentIndexer::extractText(QString filename, QString mime, QByteArray bytes)
{
    if (ExtractWorker *worker = ctx_.options().extractWorker) {
        QString text = co_await worker->extract(filename, mime, bytes);
        co_return text;
    }
    QString text = co_await extractInWorker(filename, mime, bytes);
    co_return text;
}

QCoro::Task<bool> AttachmentIndexer::store(std::function<void(AppDb &)> job)
{
    const AliveToken::Guard guard = ctx_.guard();
    QCoro::Task<> task = ctx_.writer().run(std::move(job));
    std::exception_ptr failure;
    try {
        co_await std::move(task);
    } catch (...) {
        // Kept instead of rethrown at once, because whether it counts depends on the liveness
        // check that follows.
        failure = std::current_exception();
    }
    // A store closed with the window is no failure of the run.
    if (!live(guard))
        co_return false;
    if (failure)
        std::rethrow_exception(failure);
    co_return true;
}

QCoro::Task<int> AttachmentIndexer::indexAttachments()
{
    if (indexing_ || ctx_.disposed())
        co_return 0;
    const AliveToken::Guard guard = ctx_.guard();
    indexing_ = true;
    const auto reset = qScopeGuard([this, guard] { // the flag drops however the run ends
        // The run can end after the window's state is gone; the member may be written only while
        // the guard holds.
        if (guard)
            indexing_ = false;
    });

    AppDb &db = ctx_.db();
    if (db.setting(kExtractorKey) != kExtractorVersion) {
        // Every mail's state: one statement over the whole store, on the writer.
        QCoro::Task<bool> reset = store([](AppDb &writer) {
            // The version is written after the reset: if the reset throws, the old version stays
            // and the next run tries again.
            writer.resetAttachmentIndex();
            writer.setSetting(kExtractorKey, kExtractorVersion);
        });
        if (!co_await std::move(reset))
            co_return 0;
    }
    // 120 days of 86,400,000 ms make 10,368,000,000 ms, more than 32 bits hold, so the product
    // relies on kDayMs being qint64.
    const QList<MailItem> pending = db.mailsPendingAttachmentIndex(db.now() - kIndexWindowDays * kDayMs);
    int count = 0;
    for (const MailItem &candidate : pending) {
        const std::optional<Account> account = ctx_.roster().accountOf(candidate);
        if (!account)
            continue; // stays pending
        MailBackend *backend = &ctx_.backendFor(*account);
        std::exception_ptr failure;
        QString text;
        try {
            MailItem mail = candidate;
            if (!mail.hasBody) {
                const std::optional<MailItem> loaded = co_await backend->ensureBody(mail);
                if (!live(guard))
                    co_return count;
                if (loaded)
                    mail = *loaded;
            }
            QStringList pieces;
            for (const AttachmentInfo &info : mail.files()) {
                // Skipped is not failed: a mail with only unsupported or oversized attachments is
                // still stored as indexed, with empty text.
                if (!AttachmentText::supports(info.filename, info.mime) || info.size > kMaxIndexedAttachment)
                    continue;
                const QByteArray bytes = co_await backend->attachment(mail, info);
                if (!live(guard))
                    co_return count;
                const QString piece = co_await extractText(info.filename, info.mime, bytes);
                if (!live(guard))
                    co_return count;
                if (!piece.trimmed().isEmpty())
                    pieces << info.filename + QLatin1Char('\n') + piece;
            }
            // The limit covers all pieces of the mail together, names included, so a long first
            // attachment can push later ones out.
            text = pieces.join(QStringLiteral("\n\n")).left(kMaxAttachmentText);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!live(guard))
            co_return count;
        // Network trouble or a sign-in that needs the user: the rest waits for a later run.
        if (failure && (state_failure::transient(failure) || state_failure::signInFailure(failure)))
            break;
        const qint64 id = candidate.id;
        // One attachment that throws fails the whole mail: the join above is not reached, and
        // pieces already extracted are dropped.
        const int state = failure ? kFailed : kIndexed;
        if (failure)
            text.clear();
        // The text goes into the search index: up to 400 K characters, on the writer.
        QCoro::Task<bool> stored = store([id, text, state](AppDb &writer) { writer.setAttachmentText(id, text, state); });
        if (!co_await std::move(stored))
            co_return count;
        if (!failure)
            ++count;
    }
    // Dropped here and not left to the scope guard, so that whoever is notified by the reload
    // already sees the run as over.
    indexing_ = false;
    // A search may now find more; its list comes from the reader with a notification of its own.
    if (count > 0 && !list_.search().isEmpty()) {
        QCoro::Task<> listed = list_.reloadList();
        co_await std::move(listed);
    }
    co_return count;
}
