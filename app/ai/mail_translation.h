#pragma once
#include "ai/translate_language.h"

#include <QString>
#include <optional>

// One mail's translation: created by AppState (running, showing), filled by MailAi::translate.
struct MailTranslation {
    bool running = true;
    int done = 0;  // batches finished
    int total = 0; // batches in all; 0 until known
    std::optional<QString> error;
    QString target = QStringLiteral(""); // the language translated into, as the service reports it
    QString source = QStringLiteral(""); // detected source language; may stay empty
    std::optional<QString> requestedTarget; // what the user picked; none for the default
    bool same = false; // already in the target language: nothing was translated
    std::optional<QString> subject;
    QString html = QStringLiteral(""); // empty for a plain-text mail
    QString text = QStringLiteral("");
    bool truncated = false; // only the first 40,000 characters of segments were translated
    bool showing = true;

    QString targetLabel() const { return langTo(target); }
};
