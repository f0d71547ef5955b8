/*
 * Reduces the sync engine's per-account failures to one health value and words it for the status
 * bar, keeping no state of its own.
 */
#include "state/sync_health.h"

#include "state/sync_engine.h"

SyncHealth syncHealth(const SyncEngine &sync, const QList<Account> &accounts)
{
    bool failing = false;
    for (const Account &account : accounts) {
        // The id is tested first because the last test dereferences it.
        if (!account.id || !account.enabled || account.kind == AccountKind::local || !sync.failing().contains(*account.id))
            continue;
        // A pass counts each transient failure for its back-off; any other failure lasts.
        if (sync.failCounts().value(*account.id) == 0)
            return SyncHealth::failed;
        // No return yet, as a later account may have failed for good, which outranks a retry:
        // counts of 2 and then 0 give failed.
        failing = true;
    }
    return failing ? SyncHealth::retrying : SyncHealth::upToDate;
}

QString settledSyncStatus(SyncHealth health, qint64 now)
{
    switch (health) {
    case SyncHealth::upToDate: return SyncEngine::upToDate(now);
    case SyncHealth::retrying: return syncRetryText();
    case SyncHealth::failed: break;
    }
    return {};
}

QString settledSyncStatus(const SyncEngine &sync, const QList<Account> &accounts, qint64 now)
{
    return settledSyncStatus(syncHealth(sync, accounts), now);
}

QString syncRetryText()
{
    return QStringLiteral("Bağlantı yeniden deneniyor…");
}
