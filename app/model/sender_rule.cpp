#include "model/sender_rule.h"

SenderRule SenderRule::fromRow(const Row &row)
{
    SenderRule r;
    r.id = row.integer(QStringLiteral("id"));
    r.pattern = row.text(QStringLiteral("pattern"));
    r.kind = ruleKindFromName(row.text(QStringLiteral("kind")));
    return r;
}
