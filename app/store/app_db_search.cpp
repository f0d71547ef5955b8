// The newest mails among the hits of the search index, found without reading every hit.
//
// The index gives its hits in rowid (mail id) order and stops early when asked for the
// highest ids only, while lists want the newest by date. Mail ids grow with the time a mail
// was stored, which follows its date closely except right after a first sync of several
// folders or an archive import. So the hits are read from the highest id down, a window at a
// time, and the search stops as soon as no mail below the lowest id read can be newer than
// the limit-th newest hit found: then no unread hit can take its place. The newest date of
// each block of ids answers that without walking the dates of every newer mail. When a few
// windows do not settle it, the caller runs its plain query, which is exact whatever the order
// of ids.
#include "store/app_db.h"

#include <sqlite3.h>

#include <algorithm>

namespace {

constexpr qint64 kMinWindow = 256;
constexpr qint64 kWindowsPerLimit = 4; // the first window: hits for four full lists
constexpr qint64 kWindowGrowth = 8;
constexpr int kRounds = 2;
// Hits are dense when their ids span at most twice their number; the newest dates read for
// them are twice that span.
constexpr qint64 kDenseSpan = 2;

struct Hit {
    qint64 id = 0;
    qint64 date = 0;
};

void sortNewestFirst(QList<Hit> &hits)
{
    std::sort(hits.begin(), hits.end(), [](const Hit &a, const Hit &b) { return a.date > b.date; });
}

QList<qint64> idsOf(const QList<Hit> &hits, qsizetype limit)
{
    QList<qint64> ids;
    ids.reserve(std::min(hits.size(), limit));
    for (qsizetype i = 0; i < hits.size() && i < limit; ++i)
        ids << hits.at(i).id;
    return ids;
}

} // namespace

std::optional<QList<qint64>> AppDb::newestHits(const QString &match, const QString &condition,
                                               const QVariantList &conditionParams, int limit)
{
    if (limit <= 0)
        return QList<qint64>{};
    // The condition (over m and its folder f) is tested on each hit read, so only hits that
    // pass it count towards the list; its parameters come first, as it stands first.
    const QString datesOf = QStringLiteral("SELECT m.id AS id, m.date AS date, ")
                            + (condition.isEmpty() ? QStringLiteral("1") : QStringLiteral("(") + condition + QStringLiteral(")"))
                            + QStringLiteral(" AS ok FROM json_each(?) j JOIN mails m ON m.id = j.value "
                                             "JOIN folders f ON f.id = m.folder_id");
    QList<Hit> passed;
    std::optional<qint64> below; // the hits below this id are not read yet
    qint64 window = std::max(kMinWindow, kWindowsPerLimit * limit);
    for (int round = 0; round < kRounds; ++round, window *= kWindowGrowth) {
        QVariantList params{match};
        if (below)
            params << *below;
        params << window;
        const QList<Row> hits = db_.query(QStringLiteral("SELECT rowid AS id FROM mails_search WHERE mails_search MATCH ?")
                                              + (below ? QStringLiteral(" AND rowid < ?") : QString())
                                              + QStringLiteral(" ORDER BY rowid DESC LIMIT ?"),
                                          params);
        if (hits.isEmpty())
            return idsOf(passed, limit);
        QStringList ids;
        ids.reserve(hits.size());
        for (const Row &r : hits)
            ids << QString::number(r.integer(QStringLiteral("id")));
        const QString idList = QStringLiteral("[") + ids.join(u',') + QStringLiteral("]");
        below = hits.last().integer(QStringLiteral("id"));
        // Hits of a word in most mails (their ids close together) lie among the newest mails:
        // their dates come from the date index, whose few pages hold thousands of them, instead
        // of a row each. A hit the newest dates do not hold is older than each of them, so limit
        // hits found there are the newest of the window; with fewer, the window's rows are read
        // (in the index's order of ids, newest first).
        std::optional<QList<Hit>> dense;
        const qint64 span = hits.first().integer(QStringLiteral("id")) - *below + 1;
        if (round == 0 && condition.isEmpty() && hits.size() >= limit && span <= kDenseSpan * hits.size()) {
            const QList<Row> rows = db_.query(QStringLiteral("SELECT id, date FROM (SELECT m.id AS id, m.date AS date FROM mails m "
                                                             "ORDER BY m.date DESC LIMIT ?) "
                                                             "WHERE id IN (SELECT value FROM json_each(?)) ORDER BY date DESC LIMIT ?"),
                                              {kDenseSpan * span, idList, limit});
            if (rows.size() >= limit) {
                dense.emplace();
                for (const Row &r : rows)
                    *dense << Hit{r.integer(QStringLiteral("id")), r.integer(QStringLiteral("date"))};
            }
        }
        if (dense) {
            passed = *dense;
        } else {
            QVariantList dateParams = conditionParams;
            dateParams << idList;
            for (const Row &r : db_.query(datesOf, dateParams))
                if (r.flag(QStringLiteral("ok")))
                    passed << Hit{r.integer(QStringLiteral("id")), r.integer(QStringLiteral("date"))};
        }
        sortNewestFirst(passed);
        if (hits.size() < window) // every hit is read
            return idsOf(passed, limit);
        if (passed.size() >= limit && !newerMailBelow(passed.at(limit - 1).date, *below))
            return idsOf(passed, limit);
    }
    return std::nullopt;
}

// The blocks dated after date below belowId's block, and that block itself, are few whatever
// the size of the store (ids follow dates closely); the rows of each are read by id to see
// whether one is newer, since a block's date may be that of a mail gone since.
bool AppDb::newerMailBelow(qint64 date, qint64 belowId)
{
    return db_.optionalInteger(QStringLiteral("SELECT 1 FROM mail_date_blocks b CROSS JOIN mails m "
                                              "WHERE b.max_date > ?1 AND b.block <= (?2 - 1) >> ?3 "
                                              "AND m.id >= b.block << ?3 AND m.id < min((b.block + 1) << ?3, ?2) "
                                              "AND m.date > ?1 LIMIT 1"),
                               {date, belowId, kDateBlockShift})
        .has_value();
}

int AppDb::pruneSearchTerms(int limit)
{
    return runInTransaction([&] { return terms_.prune(db_, limit); });
}

QList<qint64> AppDb::searchSegmentIds()
{
    // One row of the index's page table per leaf page, keyed by segment first: a look-up per
    // segment, never a scan.
    static const QString first = QStringLiteral("SELECT segid FROM mails_search_idx ORDER BY segid LIMIT 1");
    static const QString next = QStringLiteral("SELECT segid FROM mails_search_idx WHERE segid > ? ORDER BY segid LIMIT 1");
    QList<qint64> ids;
    for (std::optional<qint64> segid = db_.optionalInteger(first); segid; segid = db_.optionalInteger(next, {*segid}))
        ids.append(*segid);
    return ids;
}

int AppDb::searchSegments()
{
    return int(searchSegmentIds().size());
}

bool AppDb::searchMergeDue(int segments)
{
    const QList<qint64> ids = searchSegmentIds();
    if (ids.size() <= segments)
        return false;
    // FTS5 keeps a segment's leaf pages in its data table under the rowid
    // (segment id << 37) + page number, pages numbered from 1 (the bits between mark the pages
    // of the doclist index and the upper levels): the last leaf's rowid tells the segment's
    // size, one look-up a segment.
    static const QString lastLeaf = QStringLiteral("SELECT max(id) FROM mails_search_data WHERE id BETWEEN ? AND ?");
    constexpr qint64 kPageBits = 31;
    constexpr qint64 kSegmentShift = 37;
    qint64 largest = 0;
    qint64 all = 0;
    for (const qint64 segid : ids) {
        const qint64 base = segid << kSegmentShift;
        const qint64 pages = db_.optionalInteger(lastLeaf, {base, base + (qint64(1) << kPageBits) - 1}).value_or(base) - base;
        largest = std::max(largest, pages);
        all += pages;
    }
    return 2 * (all - largest) >= largest;
}

bool AppDb::mergeSearchIndex(int pages, bool start)
{
    // FTS5's own incremental merge: a negative count puts every segment on one level and
    // merges them all; a positive one goes on with a merge begun and leaves segments written
    // since on their own. It changed at least two rows while it had work left.
    return runInTransaction([&] {
        const qint64 before = sqlite3_total_changes64(db_.handle());
        db_.run(QStringLiteral("INSERT INTO mails_search(mails_search, rank) VALUES ('merge', ?)"), {start ? -pages : pages});
        return sqlite3_total_changes64(db_.handle()) - before >= 2;
    });
}
