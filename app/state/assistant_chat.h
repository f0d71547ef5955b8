#pragma once
#include "ai/chat_turn.h"
#include "core/export.h"
#include "state/state_part.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

// The assistant's chat of a window: the turns, the question being asked with its status, and
// whether the panel is open. One question at a time; a question that was stopped or left
// behind by a newer one writes nothing when it ends.
//
// Aspects: chat.
class TOLVI_EXPORT AssistantChat : private StatePart {
public:
    explicit AssistantChat(StateContext &context) : StatePart(context) {}

    const QList<ChatTurn> &chat() const { return chat_; }
    bool asking() const { return asking_; }
    const QString &askStatus() const { return askStatus_; }
    bool assistantOpen() const { return assistantOpen_; }

    QCoro::Task<> ask(QString question);
    void stopAsk();
    void clearChat();
    void toggleAssistant();

private:
    QList<ChatTurn> chat_;
    bool asking_ = false;
    QString askStatus_;
    bool assistantOpen_ = false;
    int askGen_ = 0;
};
