#pragma once
#include "core/export.h"
#include "model/account.h"

#include <QList>
#include <QString>

class SyncEngine;

// Where the accounts' syncs stand, for the status bar: up to date only while no enabled
// account's last sync in this run failed.
enum class SyncHealth {
    upToDate,
    retrying, // every failing account failed for a passing cause and waits for its back-off
    failed,   // an account failed for a lasting cause, or outside a pass (one account now, a new one)
};

// The one rule for "Güncel", read from the sync engine's failing accounts among `accounts`
// (disabled and local ones do not count).
TOLVI_EXPORT SyncHealth syncHealth(const SyncEngine &sync, const QList<Account> &accounts);

// The status a finished sync leaves: "Güncel · HH:mm" (of `now`, ms since the epoch) when up to
// date, the retry's text while only retries wait, else empty (the failure is told in the error
// bar or to the caller).
TOLVI_EXPORT QString settledSyncStatus(SyncHealth health, qint64 now);
// The same of the engine's health now.
TOLVI_EXPORT QString settledSyncStatus(const SyncEngine &sync, const QList<Account> &accounts, qint64 now);

// "Bağlantı yeniden deneniyor…"
TOLVI_EXPORT QString syncRetryText();
