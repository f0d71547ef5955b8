#pragma once
#include "core/export.h"
#include "mail/mail_backend.h"

class AppDb;
class StoreWriter;

// The backend of local archive accounts: their mail lives only in the store, and the files of
// their attachments in the account's archive folder. Every change is made in the store alone,
// on the writer's window lane, so the window never waits for the write lock.
class TOLVI_EXPORT LocalBackend : public MailBackend {
public:
    // Largest attachment file read into memory; a bigger one is refused rather than exhausting memory.
    static constexpr qint64 kMaxAttachmentBytes = 512LL * 1024 * 1024;

    LocalBackend(AppDb &db, StoreWriter &writer) : db_(db), writer_(writer) {}

    // "archive/<id>" in the data folder; neither created nor checked.
    static QString archiveDir(qint64 accountId);

    // Nothing to fetch: an empty list at once, nothing recorded, progress never called.
    QCoro::Task<QList<qint64>> syncAccount(Account account, std::function<void(QString)> progress,
                                           SyncOptions options = {}) override;
    // The stored row, or the given mail when the row is gone.
    QCoro::Task<std::optional<MailItem>> ensureBody(MailItem mail) override;
    // The file named by info.part, relative to the account's archive folder. Only a regular file
    // whose real path (links followed) lies inside the folder's real path is read.
    QCoro::Task<QByteArray> attachment(MailItem mail, AttachmentInfo info) override;
    // Only to a folder of the same archive.
    QCoro::Task<> moveTo(MailItem mail, MailFolder folder) override;
    // Into the trash folder; removed for good when the archive has none or the mail is in it.
    QCoro::Task<> moveToTrash(MailItem mail) override;
    QCoro::Task<> setSeen(MailItem mail, bool seen) override;
    QCoro::Task<> setFlagged(MailItem mail, bool flagged) override;
    // Always refused: an archive has no server to send through.
    QCoro::Task<> send(Outgoing outgoing) override;

private:
    AppDb &db_;
    StoreWriter &writer_;
};
