#pragma once
#include "ai/rule_engine.h"
#include "core/async.h"
#include "core/export.h"
#include "core/json_fwd.h"
#include "model/enums.h"
#include "model/mail_item.h"

#include <QHash>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class AgentClient;
class StoreReader;
class StoreWriter;

// Classifies every mail that waits (an empty tag): sender rules and fixed patterns first, then
// AI batches of ten when AI is enabled, else the word-list estimate. Tags: "rule", "heuristic",
// "ai". One run at a time; a call during a run returns 0 at once, and the running one reads the
// waiting mails once more before it ends.
class TOLVI_EXPORT Classifier {
public:
    static constexpr int kBatchSize = 10;

    // The mails that wait, the accounts and the rules are read on reader, off the window's
    // connection; the results of a round and of each AI batch are stored through writer, one
    // transaction each.
    Classifier(StoreReader &reader, StoreWriter &writer, AgentClient &agent);

    // The number of mails classified; onProgress gets the running count.
    QCoro::Task<int> run(std::function<void(int)> onProgress = {});
    QCoro::Task<> applySenderRule(QString pattern, RuleKind kind);
    // The mails of the last 30 days that the word lists classified wait again (for the AI).
    QCoro::Task<> requeueHeuristic();

    bool busy() const { return busy_; }
    // The text of the last failed AI batch of the current or last run.
    const std::optional<QString> &lastError() const { return lastError_; }

private:
    struct Pending {
        MailItem mail;
        RuleDecision decision;
    };
    // One classification as stored.
    struct Result {
        qint64 id = 0;
        QString tag;
        MailCategory category = MailCategory::other;
        bool important = false;
        bool needsReply = false;
        QString reason;
        QString summary;
    };

    static Result ruleResult(const RuleEngine &engine, const MailItem &mail, const RuleDecision &decision);
    static Result heuristicResult(const RuleEngine &engine, const MailItem &mail, const RuleDecision &decision);
    static Result aiResult(const MailItem &mail, const RuleDecision &decision, const Json &entry);
    // Stores the results in one transaction; with onlyWaiting, a mail that got a tag meanwhile
    // (by hand, say, while an AI request was out) or was removed keeps its state. Nothing is
    // stored, and false returned, when the rules are no longer those the results were made with.
    QCoro::Task<bool> store(QList<Result> results, bool onlyWaiting, QList<SenderRule> rules);
    // The AI's entries for a batch by mail id (its request built on the pool); none when the
    // request or its answer failed, whose text goes to lastError_. The caller checks that this
    // object is still there before it goes on.
    QCoro::Task<QHash<qint64, Json>> aiEntries(QList<Pending> batch);

    StoreReader &reader_;
    StoreWriter &writer_;
    AgentClient &agent_;
    bool busy_ = false;
    bool again_ = false; // a call came during the run: read again before ending
    std::optional<QString> lastError_;
    AliveToken alive_;
};
