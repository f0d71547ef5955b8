/*
 * Holds row ids in one hash for the whole process, keyed by backend pointer and account id, with
 * one mutex around every access. Ids pile up through add, of reads them without removing them, and
 * taken or forget drops them.
 */
#include "mail/sync_leftovers.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <utility>

namespace {

using LeftoverKey = std::pair<const void *, qint64>;

QMutex &leftoverLock()
{
    static QMutex lock;
    return lock;
}

QHash<LeftoverKey, QList<qint64>> &leftoverRows()
{
    static QHash<LeftoverKey, QList<qint64>> rows;
    return rows;
}

} // namespace

namespace sync_leftovers {

void add(const void *backend, qint64 accountId, const QList<qint64> &ids)
{
    const QMutexLocker locked(&leftoverLock());
    leftoverRows()[{backend, accountId}] += ids;
}

QList<qint64> of(const void *backend, qint64 accountId)
{
    const QMutexLocker locked(&leftoverLock());
    return leftoverRows().value({backend, accountId});
}

void taken(const void *backend, qint64 accountId)
{
    const QMutexLocker locked(&leftoverLock());
    leftoverRows().remove({backend, accountId});
}

// The pointer is only compared, never followed. Entries left behind would pass to a later backend
// created at the same address.
void forget(const void *backend)
{
    const QMutexLocker locked(&leftoverLock());
    leftoverRows().removeIf([backend](const auto &entry) { return entry.key().first == backend; });
}

} // namespace sync_leftovers
