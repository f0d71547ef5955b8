/*
 * Answers account lookups from a list held in memory, which changes only when a reload replaces it
 * whole. The ids waiting for a sign-in are a separate set that a reload leaves alone, so an id
 * stays in it until signedIn takes it out.
 */
#include "state/account_roster.h"

#include "state/state_exception.h"
#include "state/state_notifier.h"
#include "store/app_db.h"

void AccountRoster::reload()
{
    reload(db_.accounts());
}

void AccountRoster::reload(QList<Account> accounts)
{
    accounts_ = std::move(accounts);
    notifier_.mark(StateAspect::accounts);
}

std::optional<Account> AccountRoster::accountById(qint64 id) const
{
    for (const Account &account : accounts_)
        if (account.id && *account.id == id)
            return account;
    return std::nullopt;
}

Account AccountRoster::knownAccount(qint64 id) const
{
    std::optional<Account> account = accountById(id);
    if (!account)
        throw StateException(StateException::kNoAccount);
    return *account;
}

void AccountRoster::needsSignIn(qint64 id)
{
    reloginNeeded_.insert(id);
    notifier_.mark(StateAspect::accounts);
}

void AccountRoster::signedIn(qint64 id)
{
    reloginNeeded_.remove(id);
    notifier_.mark(StateAspect::accounts);
}
