// Store benchmark: how fast new mails enter the store and its search index, against the
// bare cost of an FTS5 table fed the same texts. One compact JSON line per scenario.
//
//   store_bench [--n N] [--repeats N] [--only SCENARIO]
//
// --only runs one scenario (for profiling); the ratio line needs both insert scenarios.
//
// Databases live in fresh temporary folders (TMPDIR decides where).

#include "core/account.h"
#include "core/app_db.h"
#include "mailbox_generator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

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

namespace {

struct Options {
    int n = 10000;
    int repeats = 5;
    std::string only;

    bool wants(const char *scenario) const { return only.empty() || only == scenario; }
};

struct Measure {
    double ms = 0;    // median of the runs
    double perS = 0;  // rows per second at the median
};

[[noreturn]] void usage(const char *why)
{
    std::fprintf(stderr, "store_bench: %s\nusage: store_bench [--n N] [--repeats N] [--only SCENARIO]\n", why);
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
            static const char *const known[] = {"fold_only", "insert_fts_reference", "insert_mails", "insert_mails_batch25", "insert_mails_single", "insert_mails_no_search"};
            if (std::none_of(std::begin(known), std::end(known), [&](const char *k) { return o.only == k; }))
                usage("unknown scenario");
            continue;
        }
        int *target = nullptr;
        if (std::strcmp(arg, "--n") == 0)
            target = &o.n;
        else if (std::strcmp(arg, "--repeats") == 0)
            target = &o.repeats;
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
    std::printf("{\"scenario\":\"%s\",\"n\":%d,\"ms\":%.2f,\"per_s\":%.1f%s}\n", scenario, n, m.ms, m.perS,
                extra.c_str());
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
    Account a;
    a.email = QStringLiteral("ben@tolvi.com.tr");
    a.displayName = QStringLiteral("Gülşen Öztürk");
    a.username = a.email;
    a.imapHost = QStringLiteral("imap.tolvi.com.tr");
    a.imapPort = 993;
    a.smtpHost = QStringLiteral("smtp.tolvi.com.tr");
    a.smtpPort = 465;
    a.colorValue = 0xFF3366CC;
    s->accountId = s->db->insertAccount(a);
    s->folderId = s->db->upsertFolder(s->accountId, QStringLiteral("INBOX"), QStringLiteral("Gelen Kutusu"), FolderRole::inbox).id;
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const Options o = parseOptions(argc, argv);
    try {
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
            std::printf("{\"scenario\":\"insert_ratio\",\"ratio\":%.3f}\n", *referencePerS > 0 ? *storePerS / *referencePerS : 0.0);
            std::fflush(stdout);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "store_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
