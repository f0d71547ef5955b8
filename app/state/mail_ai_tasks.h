#pragma once
#include "ai/mail_task.h"
#include "ai/mail_translation.h"
#include "ai/translate_language.h"
#include "core/export.h"
#include "model/mail_item.h"
#include "state/state_part.h"

#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class WindowSettings;

// The AI's work on single mails, held for the reading pane: the one-shot tasks and the
// translations. Each request checks, when it ends, that it is still the one the user sees
// before it writes.
//
// Aspects: mailAi.
class TOLVI_EXPORT MailAiTasks : private StatePart {
public:
    MailAiTasks(StateContext &context, WindowSettings &settings) : StatePart(context), settings_(settings) {}

    // Keyed by "<mail id>:<task name>".
    const QHash<QString, MailAiResult> &taskResults() const { return taskResults_; }
    const QHash<qint64, std::shared_ptr<MailTranslation>> &translations() const { return translations_; }

    QCoro::Task<> runMailTask(MailItem mail, MailTask task);
    void closeMailTask(qint64 mailId, MailTask task);
    QCoro::Task<> translateMail(MailItem mail, std::optional<QString> target = std::nullopt);
    void showTranslation(qint64 mailId, bool show);
    void clearTranslation(qint64 mailId);
    bool canTranslate() const;
    // The languages the service offers (all known ones until it has said).
    QList<TranslateLanguage> translateChoices() const;

private:
    // The mail with its body, fetched when it has none yet.
    QCoro::Task<MailItem> withBody(MailItem mail);

    WindowSettings &settings_;
    QHash<QString, MailAiResult> taskResults_;
    QHash<qint64, std::shared_ptr<MailTranslation>> translations_;
    QHash<QString, quint64> taskRuns_; // which run of a task result may still write into it
    quint64 lastTaskRun_ = 0;
};
