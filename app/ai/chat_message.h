#pragma once
#include "core/export.h"
#include "core/json_fwd.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

// One message of a completion request.
struct ChatMessage {
    QString role; // "system", "user" or "assistant"
    QString content;
};
using ChatMessages = QList<ChatMessage>;

// [{"role": …, "content": …}, …] in the given order.
TOLVI_EXPORT Json chatMessagesJson(const ChatMessages &messages);

struct CompleteOptions {
    int maxTokens = 1800;
    std::optional<QString> sessionKey; // names the feature: "siniflandirici", "asistan", "taslak"
    double temperature = 0.2;
};

// A chat completion: the answer trimmed, or AgentException.
using CompleteFn = std::function<QCoro::Task<QString>(ChatMessages, CompleteOptions)>;
