#pragma once
#include "core/export.h"
#include "state/state_part.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

class AppDb;
class MailListState;

// Attachment indexing: after each sync pass, the attachments of recent mail are downloaded,
// their text extracted off the event loop and stored where the full-text search finds it. A
// running search is read again when a run indexed anything.
//
// Aspects: none of its own (list, when a search is shown).
class TOLVI_EXPORT AttachmentIndexer : private StatePart {
public:
    static inline const QString kExtractorVersion = QStringLiteral("4");
    static constexpr qint64 kMaxIndexedAttachment = 10'485'760;
    static constexpr qsizetype kMaxAttachmentText = 409'600;
    static constexpr int kIndexWindowDays = 120;

    AttachmentIndexer(StateContext &context, MailListState &list) : StatePart(context), list_(list) {}

    bool indexing() const { return indexing_; }
    // The number of mails indexed by this run; 0 at once when a run is going on.
    QCoro::Task<int> indexAttachments();

private:
    QCoro::Task<QString> extractText(QString filename, QString mime, QByteArray bytes);
    // Runs job on the store writer; false when the state went away meanwhile, whose failure
    // then counts for nothing.
    QCoro::Task<bool> store(std::function<void(AppDb &)> job);

    MailListState &list_;
    bool indexing_ = false;
};
