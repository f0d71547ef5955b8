#pragma once
#include "core/export.h"
#include "model/enums.h"
#include "model/mail_item.h"
#include "model/sender_rule.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

// What the sender rules and fixed address patterns say of one mail before AI or words are asked.
struct RuleDecision {
    std::optional<MailCategory> category; // fixed by the rule; none leaves it open
    bool forceImportant = false;
    bool isFinal = false; // neither AI nor the word lists are asked
    bool important = false; // importance of a final decision
    QString reason = QStringLiteral("");
};

// The word-list estimate of one mail.
struct HeuristicResult {
    MailCategory category = MailCategory::other;
    bool important = false;
    bool needsReply = false;
    QString reason = QStringLiteral("");
};

// Sender rules (addresses and "@domain" patterns, sub-domains included), the own domains of the
// accounts and the fixed word lists. Word lists match on foldText of both sides, so Turkish
// capitals ("SİPARİŞ", "ARIZA") count.
class TOLVI_EXPORT RuleEngine {
public:
    RuleEngine(QSet<QString> ownDomains, const QList<SenderRule> &rules);

    RuleDecision evaluate(const MailItem &mail) const;
    std::optional<SenderRule> ruleFor(const QString &address) const;
    HeuristicResult heuristic(const MailItem &mail, const RuleDecision &decision) const;

private:
    QHash<QString, SenderRule> addressRules_;
    QHash<QString, SenderRule> domainRules_; // keyed without "@"
    QSet<QString> ownDomains_;
};
