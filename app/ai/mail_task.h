#pragma once
#include "core/export.h"

#include <QString>
#include <array>
#include <optional>

// The one-shot AI tasks of the reading pane.
enum class MailTask { summarize, wants, todo };

inline constexpr std::array<MailTask, 3> kMailTasks{MailTask::summarize, MailTask::wants, MailTask::todo};

TOLVI_EXPORT QString mailTaskName(MailTask task);        // "summarize", … (used in keys)
TOLVI_EXPORT QString mailTaskLabel(MailTask task);       // "Özetle", "Ne istiyor?", "Görev çıkar"
TOLVI_EXPORT QString mailTaskResultTitle(MailTask task); // "Özet", "Ne istiyor?", "Görevler"
TOLVI_EXPORT QString mailTaskPrompt(MailTask task);      // the instruction sent with the mail

// One task's state for one mail; AppState keys them by "<mail id>:<task name>".
struct MailAiResult {
    MailTask task = MailTask::summarize;
    QString text = QStringLiteral(""); // Markdown; empty while running
    std::optional<QString> error;
    bool running = false;
};
