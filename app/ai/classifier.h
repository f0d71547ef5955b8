#pragma once
#include "ai/rule_engine.h"
#include "core/async.h"
#include "core/export.h"
#include "core/json.h"
#include "model/enums.h"
#include "model/mail_item.h"

#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class AgentClient;
class AppDb;

// Classifies every mail that waits (an empty tag): sender rules and fixed patterns first, then
// AI batches of ten when AI is enabled, else the word-list estimate. Tags: "rule", "heuristic",
// "ai". One run at a time; a call during a run returns 0 at once.
class TOLVI_EXPORT Classifier {
public:
    static constexpr int kBatchSize = 10;

    Classifier(AppDb &db, AgentClient &agent);

    // The number of mails classified; onProgress gets the running count.
    QCoro::Task<int> run(std::function<void(int)> onProgress = {});
    QCoro::Task<> applySenderRule(QString pattern, RuleKind kind);
    void requeueHeuristic();

    bool busy() const { return busy_; }
    // The text of the last failed AI batch of the current or last run.
    const std::optional<QString> &lastError() const { return lastError_; }

private:
    struct Pending {
        MailItem mail;
        RuleDecision decision;
    };

    void storeRuleDecision(const RuleEngine &engine, const MailItem &mail, const RuleDecision &decision);
    void storeHeuristic(const RuleEngine &engine, const MailItem &mail, const RuleDecision &decision);
    void storeAiEntry(const MailItem &mail, const RuleDecision &decision, const Json &entry);
    // Still without a tag: nobody classified it (by hand, say) while an AI request was out.
    bool stillWaiting(qint64 id);

    AppDb &db_;
    AgentClient &agent_;
    bool busy_ = false;
    std::optional<QString> lastError_;
    AliveToken alive_;
};
