#pragma once
#include "ai/chat_turn.h"
#include "core/async.h"
#include "core/export.h"
#include "core/json_fwd.h"
#include "model/account.h"
#include "model/mail_item.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class AgentClient;
class AppDb;

// The mailbox assistant: answers questions with three read-only tools over the local store
// (search, read one mail, statistics), up to six tool rounds a question; and reply drafts.
// Times (today's date, the statistics' default start) come from the store's clock.
class TOLVI_EXPORT Assistant {
public:
    static constexpr int kMaxToolRounds = 6;
    static constexpr int kHistoryTurns = 12;

    Assistant(AppDb &db, AgentClient &agent);

    // history: the conversation before this question. isStopped is asked before each model
    // request; onStatus gets each tool's progress label as soon as the tool has run.
    QCoro::Task<ChatTurn> ask(QString question, QList<ChatTurn> history, std::function<bool()> isStopped,
                              std::function<void(QString)> onStatus);
    QCoro::Task<QString> draftReply(MailItem mail, Account account, QString instruction);

    // Runs one tool call: the result text for the model and the label for the user.
    struct ToolRun {
        QString result;
        QString label;
    };
    ToolRun runTool(const QString &name, const Json &args);

private:
    AppDb &db_;
    AgentClient &agent_;
    AliveToken alive_;
};

// The folder role for the "klasor" argument ("gönderilen" → sent, "spam" → junk); none for no filter.
TOLVI_EXPORT std::optional<QString> normalizeFolderArg(const QString &value);
