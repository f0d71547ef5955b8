#pragma once
#include "ai/chat_message.h"
#include "ai/mail_task.h"
#include "ai/mail_translation.h"
#include "ai/translator.h"
#include "core/export.h"
#include "model/mail_item.h"

#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

// The reading pane's AI work on one mail: the three tasks through the completion function, and
// the translation of subject and body, segment by segment, through the translation function.
class TOLVI_EXPORT MailAi {
public:
    static constexpr qsizetype kMaxTranslatedChars = 40'000;
    static constexpr qsizetype kMaxBatchChars = 12'000;
    static constexpr int kMaxBatchSegments = 250;
    static constexpr int kWorkers = 2;

    MailAi(CompleteFn complete, TranslateFn translate);

    // The task's answer, trimmed; "Bu mailde okunacak metin yok." without asking when the mail has
    // no text. AgentException on failure.
    QCoro::Task<QString> runTask(MailItem mail, MailTask task);

    // Fills translation batch by batch and calls notify after each visible change; stops quietly
    // once isCancelled() holds. HTML keeps every byte of its markup: only the text of translated
    // text nodes changes. Failures (AgentException) reach the caller.
    QCoro::Task<> translate(MailItem mail, std::shared_ptr<MailTranslation> translation,
                            std::function<bool()> isCancelled, std::optional<QString> fallback,
                            std::function<void()> notify, std::optional<QString> target);

private:
    CompleteFn complete_;
    TranslateFn translate_;
};
