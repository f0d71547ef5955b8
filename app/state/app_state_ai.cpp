// The AI hooks: per-mail tasks and translations held for the reading pane, the assistant chat
// and saving the AI settings. Each request checks, when it ends, that it is still the one the
// user sees before it writes.
#include "state/app_state.h"

#include "ai/assistant.h"
#include "ai/classifier.h"
#include "ai/mail_ai.h"
#include "ai/translator.h"
#include "core/redact.h"
#include "state/state_failure.h"

namespace {

// Runs AI work on single mails and in the chat, and keeps the results where the screens read them.
// A request first stores a running entry and notifies, then waits for the AI, then checks that it
// is still wanted before it writes its answer. Each kind has its own test for that: a run number
// for mail tasks, the identity of the shared object for translations, and a generation counter for
// the chat. Failures become redacted text in the result instead of leaving the coroutine.
QString taskKey(qint64 mailId, MailTask task)
{
    // Mail 42 gives "42:" followed by the task's name, so different tasks on one mail are held
    // side by side.
    return QString::number(mailId) + QLatin1Char(':') + mailTaskName(task);
}

} // namespace

QCoro::Task<> AppState::runMailTask(MailItem mail, MailTask task)
{
    const QString key = taskKey(mail.id, task);
    // A second request while one is running is dropped; a finished or failed result is replaced by
    // a new run.
    if (taskResults_.contains(key) && taskResults_.value(key).running)
        co_return;
    const AliveToken::Guard guard = alive_.guard();
    // The key alone cannot tell two runs of the same task apart. If run 5 is closed and the task
    // asked again as run 6, run 5 finds 6 under its key when it ends and drops its answer.
    const quint64 run = ++lastTaskRun_;
    MailAiResult result;
    result.task = task;
    result.running = true;
    taskResults_.insert(key, result);
    taskRuns_.insert(key, run);
    mark(Aspect::mailAi);
    notify();

    QString text;
    std::optional<QString> error;
    try {
        const MailItem full = co_await withBody(mail);
        if (!live(guard))
            co_return;
        text = co_await mailAi_->runTask(full, task);
    } catch (...) {
        error = redactSecrets(state_failure::textOf(std::current_exception()));
    }
    if (!live(guard))
        co_return;
    // Closed (or closed and asked again) meanwhile: this answer is no longer wanted.
    if (taskRuns_.value(key) != run || !taskResults_.contains(key))
        co_return;
    // The reference is taken after the last wait, since other requests can change the map in
    // between and invalidate it.
    MailAiResult &stored = taskResults_[key];
    stored.text = text;
    stored.error = error;
    stored.running = false;
    mark(Aspect::mailAi);
    notify();
}

void AppState::closeMailTask(qint64 mailId, MailTask task)
{
    const QString key = taskKey(mailId, task);
    taskResults_.remove(key);
    taskRuns_.remove(key);
    mark(Aspect::mailAi);
    notify();
}

QCoro::Task<> AppState::translateMail(MailItem mail, std::optional<QString> target)
{
    const qint64 id = mail.id;
    const std::shared_ptr<MailTranslation> existing = translations_.value(id);
    if (existing && existing->running)
        co_return;
    // Showing a finished translation again costs no new request. Two requests without a target
    // match each other; a translation that ended in an error is made again.
    if (existing && !existing->error && existing->requestedTarget == target) {
        existing->showing = true;
        mark(Aspect::mailAi);
        notify();
        co_return;
    }
    const AliveToken::Guard guard = alive_.guard();
    // A new object for each run, because the cancel test below compares pointers: clearing or
    // replacing the map entry is what stops this run.
    auto translation = std::make_shared<MailTranslation>();
    translation->running = true;
    translation->requestedTarget = target;
    translation->showing = true;
    translations_.insert(id, translation);
    mark(Aspect::mailAi);
    notify();

    std::optional<QString> error;
    try {
        const MailItem full = co_await withBody(mail);
        if (!live(guard))
            co_return;
        std::function<bool()> cancelled = [this, guard, id, translation] {
            return !live(guard) || translations_.value(id) != translation;
        };
        std::function<void()> onBatch = [this, guard] {
            if (live(guard))
                notify(Aspect::mailAi);
        };
        // The alternative language applies only when the caller named no target. With nothing
        // stored, no target gives "tr" with "en" as fallback; target "de" gives "de" and no
        // fallback.
        const std::optional<QString> fallback = target ? std::nullopt : std::optional<QString>(translateAlt());
        const std::optional<QString> into = target ? target : std::optional<QString>(translateDefault());
        co_await mailAi_->translate(full, translation, cancelled, fallback, onBatch, into);
    } catch (...) {
        error = redactSecrets(state_failure::textOf(std::current_exception()));
    }
    if (!live(guard))
        co_return;
    if (error)
        translation->error = error;
    // The coroutine's own pointer keeps the object valid even if clearTranslation() has dropped it
    // from the map.
    translation->running = false;
    mark(Aspect::mailAi);
    notify();
}

void AppState::showTranslation(qint64 mailId, bool show)
{
    const std::shared_ptr<MailTranslation> translation = translations_.value(mailId);
    if (!translation)
        return;
    translation->showing = show;
    mark(Aspect::mailAi);
    notify();
}

void AppState::clearTranslation(qint64 mailId)
{
    translations_.remove(mailId);
    mark(Aspect::mailAi);
    notify();
}

// ---- Translation languages

QString AppState::translateDefault()
{
    const std::optional<QString> stored = db_->setting(QStringLiteral("translate.target"));
    // A stored empty text counts as not set.
    return stored && !stored->isEmpty() ? *stored : QStringLiteral("tr");
}

QString AppState::translateAlt()
{
    const std::optional<QString> stored = db_->setting(QStringLiteral("translate.alt"));
    return stored && !stored->isEmpty() ? *stored : QStringLiteral("en");
}

bool AppState::canTranslate() const
{
    return translator_->available();
}

QList<TranslateLanguage> AppState::translateChoices() const
{
    const std::optional<QStringList> &targets = translator_->targets();
    // Without a list from the translator every known language is offered; with one, only the
    // languages in both, in the order of translateLanguages().
    if (!targets)
        return translateLanguages();
    QList<TranslateLanguage> choices;
    for (const TranslateLanguage &language : translateLanguages())
        if (targets->contains(language.code))
            choices << language;
    return choices;
}

// An omitted argument keeps its current value, and both are written. The two must differ, so an
// equal alternative is replaced: "de" with "de" stores "en" as the alternative, "en" with "en"
// stores "tr".
void AppState::setTranslateDefaults(std::optional<QString> target, std::optional<QString> alt)
{
    const QString to = target ? *target : translateDefault();
    QString other = alt ? *alt : translateAlt();
    if (to == other)
        other = to == QLatin1String("en") ? QStringLiteral("tr") : QStringLiteral("en");
    db_->setSetting(QStringLiteral("translate.target"), to);
    db_->setSetting(QStringLiteral("translate.alt"), other);
    mark(Aspect::settings);
    notify();
}

// ---- The chat

QCoro::Task<> AppState::ask(QString question)
{
    const QString text = question.trimmed();
    if (text.isEmpty() || asking_)
        co_return;
    const AliveToken::Guard guard = alive_.guard();
    // Copied before the question is appended, because the question is passed to the assistant
    // separately and would otherwise appear twice.
    const QList<ChatTurn> history = chat_;
    askGen_ += 1;
    const int generation = askGen_;
    ChatTurn turn;
    turn.isUser = true;
    turn.content = text;
    chat_ << turn;
    asking_ = true;
    askStatus_ = QStringLiteral("Düşünüyor…");
    mark(Aspect::chat);
    notify();

    // False once stopAsk() has raised the generation or the state has ended. It serves as the stop
    // signal for the assistant and as the filter for late status texts and answers.
    const auto current = [this, guard, generation] { return live(guard) && askGen_ == generation; };
    std::function<bool()> stopped = [current] { return !current(); };
    std::function<void(QString)> onStatus = [this, current](QString status) {
        if (!current())
            return;
        askStatus_ = status;
        mark(Aspect::chat);
        notify();
    };
    std::optional<ChatTurn> answer;
    QString failure;
    try {
        answer = co_await assistant_->ask(text, history, stopped, onStatus);
    } catch (...) {
        failure = redactSecrets(state_failure::textOf(std::current_exception()));
    }
    // A stopped request leaves asking_ alone, since the flag may already belong to a newer
    // question.
    if (!current())
        co_return;
    if (answer) {
        chat_ << *answer;
    } else {
        ChatTurn warning;
        warning.content = QStringLiteral("⚠ ") + failure;
        chat_ << warning;
    }
    asking_ = false;
    askStatus_.clear();
    mark(Aspect::chat);
    notify();
}

void AppState::stopAsk()
{
    if (!asking_)
        return;
    // Raising the generation cuts off the running request: if it started as 4, it now sees 5 and
    // writes nothing. That is why the flag and the status are cleared here.
    askGen_ += 1;
    asking_ = false;
    askStatus_.clear();
    ChatTurn stopped;
    stopped.content = QStringLiteral("Durduruldu.");
    chat_ << stopped;
    mark(Aspect::chat);
    notify();
}

void AppState::clearChat()
{
    chat_.clear();
    mark(Aspect::chat);
    notify();
}

void AppState::toggleAssistant()
{
    assistantOpen_ = !assistantOpen_;
    mark(Aspect::chat);
    notify();
}

void AppState::saveAiConfig(const AiConfig &config)
{
    // Read before the save, so that a switch from off to on can be recognised after the refresh.
    const bool wasDisabled = !agent_->enabled();
    config.save(*db_);
    agent_->resetSession();
    mark(Aspect::settings | Aspect::services);
    notify(); // at once; the refresh below may end before it returns
    // State, guard and flag are passed as parameters, which the coroutine copies into its frame;
    // captures would go with the temporary lambda at its first wait.
    fireAndForget(
        [](AppState *self, AliveToken::Guard guard, bool disabledBefore) -> QCoro::Task<> {
            co_await self->agent_->refreshStatus(true);
            if (!self->live(guard))
                co_return;
            if (disabledBefore && self->agent_->enabled()) {
                // What the word lists guessed while the AI was off is asked of the AI now.
                self->classifier_->requeueHeuristic();
                SyncAllOptions pass;
                pass.quiet = true;
                fireAndForget(self->syncAll(pass), QStringLiteral("senkron"));
            }
            // A second notice, because the refresh can change the service status after the first
            // one went out.
            self->notify(Aspect::services);
        }(this, alive_.guard(), wasDisabled),
        QStringLiteral("yapay zekâ durumu"));
}
