#pragma once
#include <QList>

// The rows of a failed folder sync that the store refused to take out again (a full disk), kept
// in memory per IMAP backend and account until the account's next sync takes them out first.
namespace sync_leftovers {

void add(const void *backend, qint64 accountId, const QList<qint64> &ids);
QList<qint64> of(const void *backend, qint64 accountId);
void taken(const void *backend, qint64 accountId);
// The backend is gone.
void forget(const void *backend);

} // namespace sync_leftovers
