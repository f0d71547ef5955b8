// Attachment indexing: after each sync pass, the attachments of recent mail are downloaded, their
// text extracted off the event loop and stored where the full-text search finds it.
#include "state/app_state.h"

#include "extract/attachment_text.h"
#include "extract/extract_worker.h"
#include "state/state_failure.h"

#include <QScopeGuard>

namespace {

// Turns the attachments of pending mails into searchable text, one mail at a time, and loads
// missing mail bodies for this and other callers. indexAttachments() fetches the body, then each
// supported file, passes the bytes to extractText() and stores the joined text. indexing_ keeps a
// second run from starting, and live() is checked after the waits.
const QString kExtractorKey = QStringLiteral("att_extractor");
constexpr int kIndexed = 1;
constexpr int kFailed = 2;
constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;

} // namespace

QCoro::Task<QString> AppState::extractText(QString filename, QString mime, QByteArray bytes)
{
    if (options_.extractWorker) {
        QString text = co_await options_.extractWorker->extract(filename, mime, bytes);
        co_return text;
    }
    QString text = co_await extractInWorker(filename, mime, bytes);
    co_return text;
}

// Hands the mail back unchanged when it has no backend or the load returns nothing, so callers
// cannot count on a body.
QCoro::Task<MailItem> AppState::withBody(MailItem mail)
{
    if (mail.hasBody)
        co_return mail;
    MailBackend *backend = backendOf(mail);
    if (!backend)
        co_return mail;
    const std::optional<MailItem> loaded = co_await backend->ensureBody(mail);
    MailItem result = loaded ? *loaded : mail;
    co_return result;
}

QCoro::Task<int> AppState::indexAttachments()
{
    if (indexing_ || disposed_)
        co_return 0;
    const AliveToken::Guard guard = alive_.guard();
    indexing_ = true;
    const auto reset = qScopeGuard([this, guard] { // the flag drops however the run ends
        // The state may be gone when the frame ends, so the flag is touched only if the guard
        // still holds.
        if (guard)
            indexing_ = false;
    });

    // A missing setting also differs from the version, so the first run resets the index too.
    if (db_->setting(kExtractorKey) != kExtractorVersion) {
        db_->resetAttachmentIndex();
        db_->setSetting(kExtractorKey, kExtractorVersion);
    }
    const QList<MailItem> pending = db_->mailsPendingAttachmentIndex(db_->now() - kIndexWindowDays * kDayMs);
    int count = 0;
    for (const MailItem &candidate : pending) {
        const std::optional<Account> account = accountOf(candidate);
        if (!account)
            continue; // stays pending
        MailBackend *backend = &backendFor(*account);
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
                // Skipped files do not fail the mail; with no usable file it is still stored as
                // indexed, with empty text.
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
            // Two files give "a.txt", its text, a blank line, "b.txt" and its text; the whole is
            // then cut to the limit.
            text = pieces.join(QStringLiteral("\n\n")).left(kMaxAttachmentText);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!live(guard))
            co_return count;
        if (failure) {
            // Network trouble or a sign-in that needs the user: the rest waits for a later run.
            if (state_failure::transient(failure) || state_failure::signInFailure(failure))
                break;
            // Any other failure is put down to this mail alone, so the run goes on with the next.
            db_->setAttachmentText(candidate.id, QString(), kFailed);
            continue;
        }
        db_->setAttachmentText(candidate.id, text, kIndexed);
        ++count;
    }
    // Dropped before the notify, so listeners already see the run as over.
    indexing_ = false;
    // New text can change the list only while a search is active.
    if (count > 0 && !search_.isEmpty()) {
        reloadList();
        notify();
    }
    co_return count;
}
