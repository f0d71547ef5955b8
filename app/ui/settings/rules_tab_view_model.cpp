/*
 * Turns the state's sender rules into rows for display and passes additions and deletions on to
 * the state, keeping only the chosen kind itself.
 */
#include "ui/settings/rules_tab_view_model.h"

#include "core/async.h"
#include "state/app_state.h"
#include "state/people_state.h"

RulesTabSnapshot RulesTabViewModel::snapshot() const
{
    RulesTabSnapshot s;
    for (const SenderRule &rule : state_.people().rules())
        s.rules.append({rule.id, rule.pattern, ruleKindLabel(rule.kind)});
    return s;
}

bool RulesTabViewModel::add(const QString &typed)
{
    return state_.people().addRule(typed, kind_);
}

void RulesTabViewModel::remove(qint64 id)
{
    for (const SenderRule &rule : state_.people().rules()) {
        if (rule.id == id) {
            fireAndForget(state_.people().deleteRule(rule), QStringLiteral("gönderici kuralı"));
            // Leaves the loop at once, since the deletion may change the list.
            return;
        }
    }
}
