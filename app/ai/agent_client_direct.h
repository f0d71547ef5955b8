#pragma once
// The OpenAI-compatible endpoint of the AI client (private to app/ai).
#include "ai/chat_message.h"

#include <QNetworkAccessManager>
#include <QString>
#include <chrono>
#include <qcoro/qcorotask.h>

struct DirectRequest {
    QString baseUrl; // as stored, without trailing "/"
    QString key;     // '' : no Authorization header
    QString model;   // '' : "tolvi-ai"
    ChatMessages messages;
    CompleteOptions options;
};

// One POST of "<base>/chat/completions" per completion, no retry, no redirect followed (the key
// goes only to the address the user typed). The key never appears in a failure text.
class DirectEndpoint {
public:
    explicit DirectEndpoint(std::chrono::milliseconds timeout);

    // The answer trimmed; AgentException with the ready text on every failure.
    QCoro::Task<QString> post(DirectRequest request);

private:
    std::chrono::milliseconds timeout_;
    QNetworkAccessManager manager_;
};
