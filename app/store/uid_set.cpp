#include "store/uid_set.h"

#include <algorithm>

UidSet::UidSet(std::initializer_list<qint64> uids)
{
    for (qint64 uid : uids)
        add(uid);
}

void UidSet::addRange(qint64 first, qint64 last)
{
    if (first > last)
        std::swap(first, last);
    // Ranges that overlap or touch [first, last] merge into one. UIDs lie far inside the
    // 64-bit range, so the +1 and -1 below cannot overflow.
    auto it = std::lower_bound(ranges_.begin(), ranges_.end(), first,
                               [](const auto &r, qint64 v) { return r.second + 1 < v; });
    auto end = it;
    while (end != ranges_.end() && end->first - 1 <= last) {
        first = std::min(first, end->first);
        last = std::max(last, end->second);
        ++end;
    }
    const auto pos = it - ranges_.begin();
    ranges_.erase(it, end);
    ranges_.insert(pos, {first, last});
}

bool UidSet::contains(qint64 uid) const
{
    auto it = std::lower_bound(ranges_.begin(), ranges_.end(), uid, [](const auto &r, qint64 v) { return r.second < v; });
    return it != ranges_.end() && it->first <= uid;
}
