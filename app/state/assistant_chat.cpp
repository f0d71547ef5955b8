/*
 * Runs one question at a time against the assistant service and keeps the turns shown for it.
 * ask() appends the user's turn, suspends while the service works, then appends either the answer
 * or a warning turn. askGen_ ties a running call to its question: stopAsk() raises it, so the
 * suspended call finds itself outdated and leaves the chat, the flag and the status alone.
 */
#include "state/assistant_chat.h"

#include "ai/assistant.h"
#include "core/redact.h"
#include "state/state_failure.h"

QCoro::Task<> AssistantChat::ask(QString question)
{
    const QString text = question.trimmed();
    if (text.isEmpty() || asking_)
        co_return;
    const AliveToken::Guard guard = ctx_.guard();
    // Copied before the new turn is appended: the service gets the question as text, and the
    // history holds only what came earlier.
    const QList<ChatTurn> history = chat_;
    askGen_ += 1;
    const int generation = askGen_;
    ChatTurn turn;
    turn.isUser = true;
    turn.content = text;
    chat_ << turn;
    asking_ = true;
    askStatus_ = QStringLiteral("Düşünüyor…");
    ctx_.mark(StateAspect::chat);
    ctx_.notify();

    const auto current = [this, guard, generation] { return live(guard) && askGen_ == generation; };
    std::function<bool()> stopped = [current] { return !current(); };
    std::function<void(QString)> onStatus = [this, current](QString status) {
        if (!current())
            return;
        askStatus_ = status;
        ctx_.mark(StateAspect::chat);
        ctx_.notify();
    };
    std::optional<ChatTurn> answer;
    QString failure;
    try {
        answer = co_await ctx_.services().assistant().ask(text, history, stopped, onStatus);
    } catch (...) {
        failure = redactSecrets(state_failure::textOf(std::current_exception()));
    }
    // By now asking_ and askStatus_ may belong to a newer question, so an outdated call must not
    // even reset them.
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
    ctx_.mark(StateAspect::chat);
    ctx_.notify();
}

void AssistantChat::stopAsk()
{
    if (!asking_)
        return;
    askGen_ += 1;
    asking_ = false;
    askStatus_.clear();
    ChatTurn stopped;
    stopped.content = QStringLiteral("Durduruldu.");
    chat_ << stopped;
    ctx_.mark(StateAspect::chat);
    ctx_.notify();
}

void AssistantChat::clearChat()
{
    chat_.clear();
    ctx_.mark(StateAspect::chat);
    ctx_.notify();
}

void AssistantChat::toggleAssistant()
{
    assistantOpen_ = !assistantOpen_;
    ctx_.mark(StateAspect::chat);
    ctx_.notify();
}
