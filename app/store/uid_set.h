#pragma once
#include "core/export.h"

#include <QList>
#include <QtGlobal>
#include <utility>

// A set of UIDs kept as sorted, disjoint, closed ranges, so a server's "1:4294967295"
// costs one entry instead of billions.
class TOLVI_EXPORT UidSet {
public:
    UidSet() = default;
    UidSet(std::initializer_list<qint64> uids);

    void add(qint64 uid) { addRange(uid, uid); }
    void addRange(qint64 first, qint64 last);
    bool contains(qint64 uid) const;
    bool isEmpty() const { return ranges_.isEmpty(); }
    const QList<std::pair<qint64, qint64>> &ranges() const { return ranges_; }

private:
    QList<std::pair<qint64, qint64>> ranges_;
};
