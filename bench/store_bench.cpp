// Store benchmark: how fast new mails enter the store and its search index, against the
// bare cost of an FTS5 table fed the same texts; and how fast the queries of the screens
// answer on a large mailbox. One compact JSON line per scenario.
//
//   store_bench [--n N] [--repeats N] [--only SCENARIO[,SCENARIO…]]
//               [--query-n N] [--query-repeats N] [--query-db FILE] [--cache-mb N]
//               [--mmap-mb N] [--cold-repeats N] [--no-cold] [--trace-reads]
//
// --only runs some scenarios (for profiling) or a group, "inserts" or "queries"; the ratio line
// needs both insert scenarios.
// The query scenarios ("query_…") run on a mailbox of --query-n mails (100,000), built once;
// each warm line ("state":"warm") gives the median of --query-repeats runs after one warm-up
// run, the rows returned, the goal and whether it is met ("ok"); each cold line the median of
// --cold-repeats (5) runs, each the first query on the store closed, dropped from the file
// cache (its own files only, which needs no rights over anyone else's) and opened again, with
// the open's time and the pages the query read from the file (the connection's cache misses)
// beside it; --no-cold leaves them out, --trace-reads writes for the last cold run of each
// query every statement it ran with the pages that statement read and its plan (stderr). --query-db keeps that mailbox in FILE
// and reuses it when FILE already holds mail (opening it still applies the store's own
// indexes). --cache-mb gives the store's connection a page cache of N MiB for the query
// scenarios (the store's own is 64 MiB), --mmap-mb a memory map of N MiB of the file, to show
// what either would change.
//
// Databases live in fresh temporary folders (TMPDIR decides where).

#include "bench_support.h"
#include "mailbox_generator.h"
#include "model/account.h"
#include "store/app_db.h"
#include "store/fts_query.h"
#include "store/store_writer.h"
#include "store/thread_query.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

const char *const kInsertScenarios[] = {"fold_only", "insert_fts_reference", "insert_mails", "insert_mails_batch25",
                                        "insert_mails_single", "insert_mails_no_search"};
const char *const kQueryScenarios[] = {"query_list_folder", "query_list_view_inbox", "query_list_view_important",
                                       "query_list_view_newsletters",
                                       "query_view_counts", "query_folder_counts", "query_search_prefix",
                                       "query_search_common", "query_search_common_prefix_scan", "query_search_common_word",
                                       "query_search_rare", "query_suggest", "query_thread", "query_vocabulary_fill",
                                       "query_index_merge"};

struct Options {
    int n = 10000;
    int repeats = 5;
    int queryN = 100000;
    int queryRepeats = 21;
    int cacheMb = 0; // 0: the store's own setting
    int coldRepeats = 5; // 0: no cold runs
    int mmapMb = 0;      // 0: the store's own setting
    bool traceReads = false;
    std::string queryDb;
    std::string only;

    // --only takes scenario names or groups ("inserts", "queries"), separated by commas.
    bool wants(const char *scenario) const
    {
        if (only.empty())
            return true;
        const bool query = std::strncmp(scenario, "query_", 6) == 0;
        std::string_view rest = only;
        for (;;) {
            const std::size_t comma = rest.find(',');
            const std::string_view part = rest.substr(0, comma);
            if (part == scenario || (part == "queries" && query) || (part == "inserts" && !query))
                return true;
            if (comma == std::string_view::npos)
                return false;
            rest.remove_prefix(comma + 1);
        }
    }
    bool wantsAny(const char *const *scenarios, std::size_t count) const
    {
        return std::any_of(scenarios, scenarios + count, [&](const char *s) { return wants(s); });
    }
};

struct Measure {
    double ms = 0;    // median of the runs
    double perS = 0;  // rows per second at the median
};

[[noreturn]] void usage(const char *why)
{
    std::fprintf(stderr, "store_bench: %s\nusage: store_bench [--n N] [--repeats N] [--only SCENARIO] "
                         "[--query-n N] [--query-repeats N] [--query-db FILE] [--cache-mb N] "
                         "[--mmap-mb N] [--cold-repeats N] [--no-cold] [--trace-reads]\n", why);
    std::exit(2);
}

Options parseOptions(int argc, char **argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "--only") == 0) {
            if (i + 1 >= argc)
                usage("missing value");
            o.only = argv[++i];
            if (!o.wantsAny(std::begin(kInsertScenarios), std::size(kInsertScenarios))
                && !o.wantsAny(std::begin(kQueryScenarios), std::size(kQueryScenarios)))
                usage("unknown scenario");
            continue;
        }
        if (std::strcmp(arg, "--no-cold") == 0) {
            o.coldRepeats = 0;
            continue;
        }
        if (std::strcmp(arg, "--trace-reads") == 0) {
            o.traceReads = true;
            continue;
        }
        if (std::strcmp(arg, "--query-db") == 0) {
            if (i + 1 >= argc)
                usage("missing value");
            o.queryDb = argv[++i];
            continue;
        }
        int *target = nullptr;
        if (std::strcmp(arg, "--n") == 0)
            target = &o.n;
        else if (std::strcmp(arg, "--repeats") == 0)
            target = &o.repeats;
        else if (std::strcmp(arg, "--query-n") == 0)
            target = &o.queryN;
        else if (std::strcmp(arg, "--query-repeats") == 0)
            target = &o.queryRepeats;
        else if (std::strcmp(arg, "--cache-mb") == 0)
            target = &o.cacheMb;
        else if (std::strcmp(arg, "--mmap-mb") == 0)
            target = &o.mmapMb;
        else if (std::strcmp(arg, "--cold-repeats") == 0)
            target = &o.coldRepeats;
        else
            usage("unknown argument");
        if (i + 1 >= argc)
            usage("missing value");
        char *end = nullptr;
        const long v = std::strtol(argv[++i], &end, 10);
        if (!end || *end != '\0' || v < 1 || v > 10'000'000)
            usage("value must be a positive number");
        *target = int(v);
    }
    return o;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype k = values.size() / 2;
    return values.size() % 2 ? values.at(k) : (values.at(k - 1) + values.at(k)) / 2;
}

// One repeat of a scenario: fresh state, then the timed part; returns its milliseconds.
using Run = std::function<double()>;

// Runs the repeats of all scenarios in turn (a b c a b c ...), so that a change of machine
// load during the program touches every scenario alike and the ratios stay fair.
QList<Measure> measureInTurn(int repeats, int rows, const QList<Run> &scenarios)
{
    QList<QList<double>> runs(scenarios.size());
    for (int r = 0; r < repeats; ++r)
        for (qsizetype i = 0; i < scenarios.size(); ++i)
            runs[i] << scenarios.at(i)();
    QList<Measure> out;
    for (const QList<double> &ms : runs) {
        Measure m;
        m.ms = median(ms);
        m.perS = m.ms > 0 ? rows * 1000.0 / m.ms : 0;
        out << m;
    }
    return out;
}

void printResult(const char *scenario, int n, const Measure &m, const std::string &extra = {})
{
    // The rates of the inserts have no goal of their own: the ratio of two of them has.
    std::printf("{\"scenario\":\"%s\",\"n\":%d,\"ms\":%.2f,\"per_s\":%.1f%s,%s}\n", scenario, n, m.ms, m.perS, extra.c_str(),
                qPrintable(noGoalFields()));
    std::fflush(stdout);
}

std::string number(double v, int decimals)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

double elapsedMs(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

void check(int rc, sqlite3 *db, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

// The connection settings of the store that shape the file: the reference uses the same.
struct PageSettings {
    qint64 pageSize = 4096;
    qint64 cacheSize = -2000;
    qint64 synchronous = 2;
};

struct MailboxStore {
    QTemporaryDir dir;
    std::unique_ptr<AppDb> db;
    qint64 accountId = 0;
    qint64 folderId = 0;
};

// A fresh store with one account and its inbox.
std::unique_ptr<MailboxStore> freshStore()
{
    auto s = std::make_unique<MailboxStore>();
    if (!s->dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
    s->db = AppDb::openAt(s->dir.filePath(QStringLiteral("tolvi_mail.db")));
    const BenchAccount added = addBenchAccount(*s->db);
    s->accountId = *added.account.id;
    s->folderId = added.inboxId;
    return s;
}

PageSettings storeSettings()
{
    auto s = freshStore();
    Db &db = s->db->db();
    PageSettings p;
    p.pageSize = db.scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
    p.cacheSize = db.scalar(QStringLiteral("PRAGMA cache_size")).toLongLong();
    p.synchronous = db.scalar(QStringLiteral("PRAGMA synchronous")).toLongLong();
    return p;
}

QList<ColumnValues> rowsFor(const QList<SyntheticMail> &mails, qint64 accountId, qint64 folderId)
{
    QList<ColumnValues> rows;
    rows.reserve(mails.size());
    for (const SyntheticMail &m : mails)
        rows << m.columns(accountId, folderId);
    return rows;
}

qint64 searchRows(AppDb &db)
{
    return db.db().scalar(QStringLiteral("SELECT COUNT(*) FROM mails_search")).toLongLong();
}

// The store's inserts at least half as fast as the bare FTS5 table's.
constexpr double kInsertRatioGoal = 0.5;

// Rows per insert call: all of them at once, one sync batch, or one mail per call.
constexpr qsizetype kAllAtOnce = 1 << 30;
constexpr qsizetype kSyncBatch = 25;

// Inserts through the store, batch rows per insertMails call (batch = 1: insertMail per
// row); without search, the index trigger is dropped first to show what the mails table
// alone costs.
Run storeRun(const QList<SyntheticMail> &mails, bool withSearch, qsizetype batch)
{
    return [mails, withSearch, batch, rows = QList<ColumnValues>()]() mutable {
        auto s = freshStore();
        if (rows.isEmpty())
            rows = rowsFor(mails, s->accountId, s->folderId);
        if (rows.first().at(0).second.toLongLong() != s->accountId || rows.first().at(1).second.toLongLong() != s->folderId)
            throw std::runtime_error("fresh store gave different ids");
        if (!withSearch)
            s->db->db().exec(QStringLiteral("DROP TRIGGER mails_search_ai"));
        QElapsedTimer t;
        t.start();
        s->db->runInTransaction([&] {
            if (batch == 1) {
                for (const ColumnValues &row : rows)
                    s->db->insertMail(row);
                return;
            }
            for (qsizetype i = 0; i < rows.size(); i += batch)
                s->db->insertMails(rows.mid(i, batch));
        });
        const double ms = elapsedMs(t);
        if (withSearch && searchRows(*s->db) != rows.size())
            throw std::runtime_error("search index does not hold every mail");
        return ms;
    };
}

struct IndexTexts {
    QByteArray head;
    QByteArray body;
    QByteArray att;
};

// The bare cost: one FTS5 table, one prepared statement, one transaction, no folding.
Run referenceRun(const QList<SyntheticMail> &mails, const PageSettings &page)
{
    QList<IndexTexts> texts;
    texts.reserve(mails.size());
    for (const SyntheticMail &m : mails)
        texts << IndexTexts{m.headText().toUtf8(), m.bodyIndexText().toUtf8(), m.attIndexText().toUtf8()};

    return [texts, page] {
        QTemporaryDir dir;
        if (!dir.isValid())
            throw std::runtime_error("cannot create a temporary folder");
        const QByteArray path = dir.filePath(QStringLiteral("reference.db")).toUtf8();
        sqlite3 *db = nullptr;
        const int rc = sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        std::unique_ptr<sqlite3, decltype(&sqlite3_close_v2)> owner(db, &sqlite3_close_v2);
        check(rc, db, "open");
        const std::string setup = "PRAGMA page_size = " + std::to_string(page.pageSize) + ";"
            + "PRAGMA journal_mode = WAL;"
            + "PRAGMA cache_size = " + std::to_string(page.cacheSize) + ";"
            + "PRAGMA synchronous = " + std::to_string(page.synchronous) + ";"
            + "CREATE VIRTUAL TABLE t USING fts5(head, body, att, tokenize='unicode61 remove_diacritics 2');";
        check(sqlite3_exec(db, setup.c_str(), nullptr, nullptr, nullptr), db, "setup");
        sqlite3_stmt *raw = nullptr;
        check(sqlite3_prepare_v2(db, "INSERT INTO t(rowid, head, body, att) VALUES (?, ?, ?, ?)", -1, &raw, nullptr), db, "prepare");
        std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> stmt(raw, &sqlite3_finalize);

        QElapsedTimer t;
        t.start();
        check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db, "begin");
        qint64 rowid = 0;
        for (const IndexTexts &x : texts) {
            sqlite3_bind_int64(raw, 1, ++rowid);
            sqlite3_bind_text(raw, 2, x.head.constData(), int(x.head.size()), SQLITE_STATIC);
            sqlite3_bind_text(raw, 3, x.body.constData(), int(x.body.size()), SQLITE_STATIC);
            sqlite3_bind_text(raw, 4, x.att.constData(), int(x.att.size()), SQLITE_STATIC);
            check(sqlite3_step(raw), db, "insert");
            sqlite3_reset(raw);
        }
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
        return elapsedMs(t);
    };
}

// The folding alone, over the texts the index receives.
Run foldRun(const QList<SyntheticMail> &mails, qint64 &chars)
{
    QList<QString> texts;
    texts.reserve(mails.size() * 3);
    chars = 0;
    for (const SyntheticMail &m : mails) {
        texts << m.headText() << m.bodyIndexText() << m.attIndexText();
        chars += texts.at(texts.size() - 3).size() + texts.at(texts.size() - 2).size() + texts.back().size();
    }
    return [texts] {
        qint64 folded = 0;
        QElapsedTimer t;
        t.start();
        for (const QString &s : texts)
            folded += AppDb::foldText(s).size();
        const double ms = elapsedMs(t);
        if (folded == 0)
            throw std::runtime_error("nothing folded");
        return ms;
    };
}

void runInserts(const Options &o)
{
    const QList<SyntheticMail> mails = generateMailbox(o.n);
    qint64 utf8Bytes = 0;
    for (const SyntheticMail &m : mails)
        utf8Bytes += m.headText().toUtf8().size() + m.bodyIndexText().toUtf8().size() + m.attIndexText().toUtf8().size();
    const std::string textMb = ",\"text_mb\":" + number(double(utf8Bytes) / (1024.0 * 1024.0), 1);

    struct Scenario {
        const char *name;
        Run run;
        std::string extra;
        qint64 chars = 0; // folded characters, for the rate of fold_only
    };
    QList<Scenario> scenarios;
    if (o.wants("fold_only")) {
        qint64 chars = 0;
        Run run = foldRun(mails, chars);
        scenarios << Scenario{"fold_only", std::move(run), {}, chars};
    }
    if (o.wants("insert_fts_reference"))
        scenarios << Scenario{"insert_fts_reference", referenceRun(mails, storeSettings()), textMb};
    if (o.wants("insert_mails"))
        scenarios << Scenario{"insert_mails", storeRun(mails, true, kAllAtOnce), textMb};
    if (o.wants("insert_mails_batch25"))
        scenarios << Scenario{"insert_mails_batch25", storeRun(mails, true, kSyncBatch), textMb};
    if (o.wants("insert_mails_single"))
        scenarios << Scenario{"insert_mails_single", storeRun(mails, true, 1), textMb};
    if (o.wants("insert_mails_no_search"))
        scenarios << Scenario{"insert_mails_no_search", storeRun(mails, false, kAllAtOnce), {}};

    QList<Run> runs;
    for (const Scenario &sc : scenarios)
        runs << sc.run;
    const QList<Measure> results = measureInTurn(o.repeats, o.n, runs);

    std::optional<double> referencePerS;
    std::optional<double> storePerS;
    for (qsizetype i = 0; i < scenarios.size(); ++i) {
        const Scenario &sc = scenarios.at(i);
        const Measure &m = results.at(i);
        const std::string extra = sc.chars > 0 ? ",\"mchars_s\":" + number(double(sc.chars) / 1e3 / m.ms, 1) : sc.extra;
        printResult(sc.name, o.n, m, extra);
        if (std::strcmp(sc.name, "insert_fts_reference") == 0)
            referencePerS = m.perS;
        if (std::strcmp(sc.name, "insert_mails") == 0)
            storePerS = m.perS;
    }
    if (referencePerS && storePerS) {
        const double ratio = *referencePerS > 0 ? *storePerS / *referencePerS : 0.0;
        std::printf("{\"scenario\":\"insert_ratio\",\"ratio\":%.3f,%s}\n", ratio,
                    qPrintable(goalFields("ratio", ratio, kInsertRatioGoal, GoalKind::atLeast)));
        std::fflush(stdout);
    }
}

// ---- Queries on a large mailbox

// Goals on a developer machine: lists and counts within 30 ms, searches within 10 ms, and the
// searches of the mail's index within 20 ms on a mailbox of a million mails.
constexpr double kListGoalMs = 30;
constexpr double kSearchGoalMs = 10;
// A mailbox of a million mails (as many as this or more are stored for --query-n 1000000)
// has the searches' larger goal; every smaller one, the 100,000 mails of the default
// included (a few hundred more are stored for them), has the goal of 100,000.
constexpr double kLargeSearchGoalMs = 20;
constexpr qint64 kLargeMailbox = 1000000;

// Thrown to roll a scenario's changes back.
struct RolledBack {};

// goalMs > 0: a goal the median must meet; 0: a schema step's cost, timed a few times, and
// kReference: what an older way of the same query costs, shown beside it; neither has a goal.
constexpr double kReference = -1;

struct QueryScenario {
    const char *name;
    double goalMs;
    std::function<qsizetype(AppDb &)> run; // returns the number of rows
};

void printQuery(const QueryScenario &sc, const char *state, qint64 mails, const QList<double> &ms, qsizetype rows,
                const std::string &extra = {})
{
    const double mid = median(ms);
    std::printf("{\"scenario\":\"%s\",\"state\":\"%s\",\"n\":%lld,\"ms\":%.2f,\"max_ms\":%.2f,\"runs\":%lld,\"rows\":%lld%s,%s}\n",
                sc.name, state, mails, mid, *std::max_element(ms.begin(), ms.end()), qint64(ms.size()), qint64(rows),
                extra.c_str(), qPrintable(goalFields("ms", mid, sc.goalMs)));
    std::fflush(stdout);
}

// Each statement of a traced run: the pages it read (up to the next statement's start) and
// the plan SQLite chose for it, one JSON line each on stderr.
void traceStatements(AppDb &db, const char *scenario, const QList<std::pair<QString, int>> &statements, int total)
{
    for (qsizetype i = 0; i < statements.size(); ++i) {
        const QString &sql = statements.at(i).first;
        const int pages = (i + 1 < statements.size() ? statements.at(i + 1).second : total) - statements.at(i).second;
        QStringList plan;
        try {
            for (const Row &row : db.db().query(QStringLiteral("EXPLAIN QUERY PLAN ") + sql))
                plan << row.text(QStringLiteral("detail"));
        } catch (const std::exception &) {
            plan << QStringLiteral("(no plan)");
        }
        const auto quoted = [](QString text) {
            return text.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\"")).replace(u'\n', u' ');
        };
        std::fprintf(stderr, "{\"scenario\":\"%s\",\"pages\":%d,\"sql\":\"%s\",\"plan\":\"%s\"}\n", scenario, pages,
                     qPrintable(quoted(sql)), qPrintable(quoted(plan.join(QStringLiteral(" | ")))));
    }
}

// The store writer's merge of the search index's segments at its first idle moment, as after a
// first sync (the queries after it read the merged index; a kept store stays merged): the
// segments before and after, the time from the writer's last job until they are merged (its
// idle wait of a second included) and the longest step, which a window write may wait for.
void mergeAtIdle(AppDb &db)
{
    const int before = db.searchSegments();
    QElapsedTimer t;
    double longestMs = 0;
    {
        StoreWriter writer(db.path());
        QCoro::Task<> job = writer.run([](AppDb &) {});
        QCoro::waitFor(job);
        t.start();
        if (before > 8)
            while (db.searchSegments() > 1 && t.elapsed() < 30 * 60 * 1000)
                QThread::msleep(20);
        longestMs = writer.longestJobMs();
    }
    std::printf("{\"scenario\":\"query_index_merge\",\"segments_before\":%d,\"segments_after\":%d,\"s\":%.2f,"
                "\"longest_step_ms\":%.1f,\"load\":%.1f,\"goal\":null,\"ok\":null}\n",
                before, db.searchSegments(), t.elapsed() / 1000.0, longestMs, loadAverage());
    std::fflush(stdout);
}

void runQueries(const Options &o)
{
    QTemporaryDir dir;
    QString path = QString::fromStdString(o.queryDb);
    if (path.isEmpty()) {
        if (!dir.isValid())
            throw std::runtime_error("cannot create a temporary folder");
        path = dir.filePath(QStringLiteral("tolvi_mail.db"));
    }
    const bool reuse = QFile::exists(path);
    QElapsedTimer opening;
    opening.start();
    auto db = AppDb::openAt(path);
    if (reuse) // a kept file of an older schema is migrated here
        std::fprintf(stderr, "store_bench: %s opened in %.1f s\n", qPrintable(path), elapsedMs(opening) / 1000);
    StoredMailbox box;
    if (reuse && db->db().scalar(QStringLiteral("SELECT COUNT(*) FROM mails")).toLongLong() > 0) {
        box = describeStoredMailbox(*db);
    } else {
        QElapsedTimer t;
        t.start();
        box = storeMailbox(*db, o.queryN);
        std::fprintf(stderr, "store_bench: %lld mails stored in %.1f s\n", box.mails, elapsedMs(t) / 1000);
    }
    const auto applyCache = [&](AppDb &store) {
        if (o.cacheMb > 0)
            store.db().exec(QStringLiteral("PRAGMA cache_size = -%1").arg(qint64(o.cacheMb) * 1024));
        if (o.mmapMb > 0)
            store.db().exec(QStringLiteral("PRAGMA mmap_size = %1").arg(qint64(o.mmapMb) * 1024 * 1024));
    };
    if (o.wants("query_index_merge"))
        mergeAtIdle(*db);
    applyCache(*db);
    const MailItem threadMail = db->mail(box.threadMail).value();
    const double indexGoalMs = box.mails >= kLargeMailbox ? kLargeSearchGoalMs : kSearchGoalMs;

    const QList<QueryScenario> all{
        {"query_list_folder", kListGoalMs, [&](AppDb &store) { return store.listMails({}, {.folderId = box.liveInbox}).size(); }},
        {"query_list_view_inbox", kListGoalMs, [&](AppDb &store) { return store.listMails({}, {.view = SmartView::inbox}).size(); }},
        {"query_list_view_important", kListGoalMs,
         [&](AppDb &store) { return store.listMails({}, {.view = SmartView::important}).size(); }},
        {"query_list_view_newsletters", kListGoalMs,
         [&](AppDb &store) { return store.listMails({}, {.view = SmartView::newsletters}).size(); }},
        {"query_view_counts", kListGoalMs, [&](AppDb &store) { return store.viewCounts().size(); }},
        {"query_folder_counts", kListGoalMs, [&](AppDb &store) { return store.folders(box.liveAccount).size(); }},
        // Two prefixes of words of middling frequency, then of two words in most mails.
        {"query_search_prefix", indexGoalMs, [&](AppDb &store) { return store.listMails(box.twoTermSearch).size(); }},
        {"query_search_common", indexGoalMs, [&](AppDb &store) { return store.listMails(QStringLiteral("topla rapo")).size(); }},
        // The same words as the index's plain prefix query reads them (what the search did
        // before the vocabulary): the newest 1,200 hits, the first window of a list.
        {"query_search_common_prefix_scan", kReference,
         [&](AppDb &store) {
             return store.db()
                 .query(QStringLiteral("SELECT rowid FROM mails_search WHERE mails_search MATCH ? "
                                       "ORDER BY rowid DESC LIMIT 1200"),
                        {ftsQuery(QStringLiteral("topla rapo"))})
                 .size();
         }},
        // One word in most mails, whole: every mail is a hit, the list shows the newest.
        {"query_search_common_word", indexGoalMs, [&](AppDb &store) { return store.listMails(QStringLiteral("rapor")).size(); }},
        {"query_search_rare", indexGoalMs, [&](AppDb &store) { return store.listMails(box.rareWord).size(); }},
        {"query_suggest", kSearchGoalMs, [&](AppDb &store) { return store.suggestAddresses(QStringLiteral("ayş")).size(); }},
        {"query_thread", kListGoalMs, [&](AppDb &store) { return ThreadQuery::thread(store, threadMail).size(); }},
        // What the schema step that brings in the vocabulary costs a store of this size: the
        // index's words read and written, rolled back so the store stays as it was.
        {"query_vocabulary_fill", 0,
         [&](AppDb &store) {
             qsizetype words = 0;
             try {
                 store.runInTransaction([&] {
                     store.db().exec(QStringLiteral(
                         "DELETE FROM search_terms;"
                         "CREATE VIRTUAL TABLE temp.bench_index_words USING fts5vocab(main, mails_search, row);"
                         "INSERT INTO search_terms SELECT term FROM temp.bench_index_words;"
                         "DROP TABLE temp.bench_index_words;"));
                     words = qsizetype(store.db().scalar(QStringLiteral("SELECT COUNT(*) FROM search_terms")).toLongLong());
                     throw RolledBack{};
                 });
             } catch (const RolledBack &) {
             }
             return words;
         }},
    };
    // Warm: the median of the repeats after one warm-up run.
    for (const QueryScenario &sc : all) {
        if (!o.wants(sc.name))
            continue;
        qsizetype rows = sc.run(*db); // warm-up: statements prepared, pages cached
        QList<double> ms;
        const int repeats = sc.goalMs != 0 ? o.queryRepeats : 3; // a schema step: a few runs
        for (int r = 0; r < repeats; ++r) {
            QElapsedTimer t;
            t.start();
            rows = sc.run(*db);
            ms << elapsedMs(t);
        }
        printQuery(sc, "warm", box.mails, ms, rows);
    }
    // Cold: each run on a store closed, dropped from the file cache and opened again, so the
    // query reads its pages from the disk as the first search after the program's start does.
    if (o.coldRepeats == 0)
        return;
    for (const QueryScenario &sc : all) {
        if (!o.wants(sc.name) || sc.goalMs == 0)
            continue;
        QList<double> ms;
        QList<double> openMs;
        QList<double> pagesRead;
        qsizetype rows = 0;
        for (int r = 0; r < o.coldRepeats; ++r) {
            db.reset();
            dropStoreFromCache(path);
            QElapsedTimer t;
            t.start();
            db = AppDb::openAt(path);
            applyCache(*db);
            openMs << elapsedMs(t);
            const auto missed = [&](bool reset) {
                int pages = 0;
                int highest = 0;
                sqlite3_db_status(db->db().handle(), SQLITE_DBSTATUS_CACHE_MISS, &pages, &highest, reset ? 1 : 0);
                return pages;
            };
            // The statements of the run and the pages read before each began.
            QList<std::pair<QString, int>> statements;
            const bool trace = o.traceReads && r == o.coldRepeats - 1;
            if (trace)
                db->db().watchQueries([&](const QString &sql) { statements.append({sql, missed(false)}); });
            missed(true);
            t.restart();
            rows = sc.run(*db);
            ms << elapsedMs(t);
            pagesRead << missed(false);
            if (trace) {
                db->db().watchQueries({});
                traceStatements(*db, sc.name, statements, int(pagesRead.last()));
            }
        }
        // The pages the query asked of the file, which after the drop come from the disk.
        printQuery(sc, "cold", box.mails, ms, rows,
                   ",\"open_ms\":" + number(median(openMs), 2) + ",\"pages_read\":" + number(median(pagesRead), 0));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const Options o = parseOptions(argc, argv);
    try {
        if (o.wantsAny(std::begin(kInsertScenarios), std::size(kInsertScenarios)))
            runInserts(o);
        if (o.wantsAny(std::begin(kQueryScenarios), std::size(kQueryScenarios)))
            runQueries(o);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "store_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
