/*
 * Keeps the results of AI tasks and one translation per mail, filled by coroutines that first
 * fetch a missing body and then call the AI service. An entry is stored as running and notified
 * before the first suspension, so progress can be shown and a repeated call finds it and returns.
 * Entries can be closed or replaced during the wait: tasks recognise this by a run number,
 * translations by the identity of their shared object. Exception texts pass through
 * redactSecrets() before they are stored.
 */
#include "state/mail_ai_tasks.h"

#include "ai/mail_ai.h"
#include "ai/translator.h"
#include "core/redact.h"
#include "mail/mail_backend.h"
#include "state/state_context.h"
#include "state/state_failure.h"
#include "state/window_settings.h"

namespace {

QString taskKey(qint64 mailId, MailTask task)
{
    // Mail 42 gives "42:" and the task's name, so several tasks of one mail can run and be shown
    // side by side.
    return QString::number(mailId) + QLatin1Char(':') + mailTaskName(task);
}

} // namespace

QCoro::Task<MailItem> MailAiTasks::withBody(MailItem mail)
{
    if (mail.hasBody)
        co_return mail;
    MailBackend *backend = ctx_.backendOf(mail);
    // With no backend the mail goes on without its body, and the caller works with what it has.
    if (!backend)
        co_return mail;
    const std::optional<MailItem> loaded = co_await backend->ensureBody(mail);
    MailItem result = loaded ? *loaded : mail;
    co_return result;
}

// ---- Tasks

QCoro::Task<> MailAiTasks::runMailTask(MailItem mail, MailTask task)
{
    const QString key = taskKey(mail.id, task);
    // Only a running entry blocks; a finished or failed one is replaced by a new run.
    if (taskResults_.contains(key) && taskResults_.value(key).running)
        co_return;
    const AliveToken::Guard guard = ctx_.guard();
    // Counted across all keys and never reset here. If run 5 is closed and the same task asked
    // again as run 6, the late answer of 5 finds 6 under the key and is dropped.
    const quint64 run = ++lastTaskRun_;
    MailAiResult result;
    result.task = task;
    result.running = true;
    taskResults_.insert(key, result);
    taskRuns_.insert(key, run);
    ctx_.mark(StateAspect::mailAi);
    ctx_.notify();

    QString text;
    std::optional<QString> error;
    try {
        const MailItem full = co_await withBody(mail);
        if (!live(guard))
            co_return;
        text = co_await ctx_.services().mailAi().runTask(full, task);
    } catch (...) {
        error = redactSecrets(state_failure::textOf(std::current_exception()));
    }
    if (!live(guard))
        co_return;
    // Closed (or closed and asked again) meanwhile: this answer is no longer wanted.
    if (taskRuns_.value(key) != run || !taskResults_.contains(key))
        co_return;
    // Looked up only after the waiting is over, because closeMailTask() may have removed the
    // earlier entry meanwhile.
    MailAiResult &stored = taskResults_[key];
    stored.text = text;
    stored.error = error;
    stored.running = false;
    ctx_.mark(StateAspect::mailAi);
    ctx_.notify();
}

void MailAiTasks::closeMailTask(qint64 mailId, MailTask task)
{
    const QString key = taskKey(mailId, task);
    // The call under way is not interrupted; it finds its key gone when it ends and writes
    // nothing.
    taskResults_.remove(key);
    taskRuns_.remove(key);
    ctx_.mark(StateAspect::mailAi);
    ctx_.notify();
}

// ---- Translations

QCoro::Task<> MailAiTasks::translateMail(MailItem mail, std::optional<QString> target)
{
    const qint64 id = mail.id;
    const std::shared_ptr<MailTranslation> existing = translations_.value(id);
    if (existing && existing->running)
        co_return;
    // Compares what was asked for, not the language used: an empty target matches only an earlier
    // empty one, so naming the default language explicitly translates again.
    if (existing && !existing->error && existing->requestedTarget == target) {
        existing->showing = true;
        ctx_.mark(StateAspect::mailAi);
        ctx_.notify();
        co_return;
    }
    const AliveToken::Guard guard = ctx_.guard();
    auto translation = std::make_shared<MailTranslation>();
    translation->running = true;
    translation->requestedTarget = target;
    translation->showing = true;
    translations_.insert(id, translation);
    ctx_.mark(StateAspect::mailAi);
    ctx_.notify();

    std::optional<QString> error;
    try {
        const MailItem full = co_await withBody(mail);
        if (!live(guard))
            co_return;
        std::function<bool()> cancelled = [this, guard, id, translation] {
            // Clearing leaves a null pointer under the id and a new request another object; both
            // differ from this run's own. The liveness test comes first so that the map is not
            // read after the state is gone.
            return !live(guard) || translations_.value(id) != translation;
        };
        std::function<void()> onBatch = [this, guard] {
            if (live(guard))
                ctx_.notify(StateAspect::mailAi);
        };
        // A named target is used alone, with no fallback. Without one, translateDefault() is the
        // target and translateAlt() the fallback.
        const std::optional<QString> fallback =
            target ? std::nullopt : std::optional<QString>(settings_.translateAlt());
        const std::optional<QString> into = target ? target : std::optional<QString>(settings_.translateDefault());
        co_await ctx_.services().mailAi().translate(full, translation, cancelled, fallback, onBatch, into);
    } catch (...) {
        error = redactSecrets(state_failure::textOf(std::current_exception()));
    }
    if (!live(guard))
        co_return;
    // This run writes to its own object, so after a clear or a replacement a newer translation is
    // not disturbed. An error already on the object stays when nothing was thrown.
    if (error)
        translation->error = error;
    translation->running = false;
    ctx_.mark(StateAspect::mailAi);
    ctx_.notify();
}

void MailAiTasks::showTranslation(qint64 mailId, bool show)
{
    const std::shared_ptr<MailTranslation> translation = translations_.value(mailId);
    if (!translation)
        return;
    translation->showing = show;
    ctx_.mark(StateAspect::mailAi);
    ctx_.notify();
}

void MailAiTasks::clearTranslation(qint64 mailId)
{
    // Also ends a running translation, whose cancelled() now finds a different value under the id.
    translations_.remove(mailId);
    ctx_.mark(StateAspect::mailAi);
    ctx_.notify();
}

bool MailAiTasks::canTranslate() const
{
    return ctx_.services().translator().available();
}

QList<TranslateLanguage> MailAiTasks::translateChoices() const
{
    const std::optional<QStringList> &targets = ctx_.services().translator().targets();
    // No list means no restriction, so every language is offered; an empty list leaves no choices.
    // The filter below keeps the order of translateLanguages().
    if (!targets)
        return translateLanguages();
    QList<TranslateLanguage> choices;
    for (const TranslateLanguage &language : translateLanguages())
        if (targets->contains(language.code))
            choices << language;
    return choices;
}
