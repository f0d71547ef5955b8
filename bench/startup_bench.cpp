// Start-up benchmark: from process start to the first painted rows of the working screen, and
// the resident memory then, on a store of 100,000 mails over three accounts.
//
//   startup_bench [--mails N] [--repeats R] [--db FILE] [--only startup_cold|startup_warm|startup_program]
//                 [--until rows|frame] [--verbose] [--drop-all-caches]
//
// The store is built once (storeMailbox; --db FILE keeps it in FILE, which must be named
// tolvi_mail.db, and reuses it later). Its accounts are pointed at a loopback port nobody listens
// on. Each run spawns this program as a child (--child) with TOLVI_DATA_DIR at the store's folder
// and QT_QPA_PLATFORM=offscreen; the parent reads the clock just before spawning. The child starts
// exactly as the program does (QApplication, AppDb::open, MainProgram with the background sync
// on, show) with its secrets in memory, notes the moment the message list's rows are first
// painted (the first paint of the list's viewport while its model holds rows, timed when that
// paint has run), reads VmRSS, prints its milestones and quits. steady_clock is CLOCK_MONOTONIC
// on Linux, one clock for both processes.
//
// "startup_cold": before each run the store's files (the database, -wal, -shm) are dropped from
// the file cache (posix_fadvise DONTNEED; with --drop-all-caches also /proc/sys/vm/drop_caches
// when it can be written, which drops the libraries too, for everyone on the machine). "startup_warm": one run first, not counted. R runs (5) each;
// the line gives the medians of the whole, of each phase, of the memory and of the threads
// running then, and the longest whole. Phases: exec (spawn to main), app (QApplication and its
// set-up), open (AppDb::open), state (the program's state, to the window's first child), window
// (the rest of the program's construction), show, frame (to the window's first paint), rows (to
// the rows painted).
// "startup_program": the real tolvi_mail, warm, with bench/startup_probe loaded into it
// (LD_PRELOAD): the single-instance check, the store, the state, the window, the tray and the
// channels as the user starts it, its secrets in the desktop's keyring; phases exec, app, start
// (to the first paint), rows; it ends through its event loop as when the user quits.
// Goals: under 0.5 s and under 150 MB. --until frame ends each run at the window's first paint
// instead (for a window without the working screen); its lines say "until":"frame".
//
// Options this program does not know are ignored, so scripts/bench can pass the same arguments
// to every benchmark.

#include "bench_support.h"
#include "mailbox_generator.h"
#include "state/state_options.h"
#include "store/app_db.h"
#include "support/memory_secure_store.h"
#include "support/wait.h"
#include "ui/list/mail_list_view.h"
#include "ui/shell/main_program.h"
#include "ui/shell/main_window.h"

#include <QApplication>
#include <QChildEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kGoalMs = 300;
constexpr double kGoalMb = 150;
constexpr int kChildDeadlineMs = 60'000;
const QString kDbName = QStringLiteral("tolvi_mail.db");

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---- The child: the program's start-up, observed

// The milestones of one start, in steady-clock nanoseconds, in the order they happen.
const char *const kMilestones[] = {"main", "app", "open", "state", "window", "show", "frame", "rows"};
// The phase that ends at each milestone.
const char *const kPhases[] = {"exec", "app", "open", "state", "window", "show", "frame", "rows"};

// The real program (startup_probe): the library's load, the application object, the first
// paint, the rows; its phase "start" holds the store, the state, the window and the show.
const char *const kProgramMilestones[] = {"main", "app", "frame", "rows"};
const char *const kProgramPhases[] = {"exec", "app", "start", "rows"};

struct Milestones {
    const char *const *names;
    const char *const *phases;
    std::size_t all;
};

Milestones milestonesOf(bool program)
{
    if (program)
        return {kProgramMilestones, kProgramPhases, std::size(kProgramMilestones)};
    return {kMilestones, kPhases, std::size(kMilestones)};
}

// How many milestones a run reaches: all, or up to the window's first paint.
std::size_t milestoneCount(bool untilFrame, bool program = false)
{
    return milestonesOf(program).all - (untilFrame ? 1 : 0);
}


class FirstPaint : public QObject {
public:
    explicit FirstPaint(bool untilFrame) : untilFrame_(untilFrame) {}

    std::map<std::string, qint64> at;
    long rssKb = 0; // when the run ended
    long threads = 0;

    void note(const char *milestone)
    {
        if (!at.contains(milestone))
            at[milestone] = nowNs();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded && !at.contains("state") && qobject_cast<MainWindow *>(watched)) {
            // MainProgram builds the state first, then the window: its first child ends the state.
            note("state");
        } else if (event->type() == QEvent::Paint && !inner_ && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (!at.contains("frame") && qobject_cast<MainWindow *>(widget->window())) {
                if (untilFrame_)
                    return paintAndEnd(widget, event, "frame");
                note("frame");
            }
            auto *list = qobject_cast<MailListView *>(widget->parentWidget());
            if (list && list->viewport() == widget && list->model() && list->model()->rowCount() > 0 &&
                !at.contains("rows"))
                return paintAndEnd(widget, event, "rows");
        }
        return false;
    }

private:
    // Paints the widget now, inside the repaint that sent the event, and takes the time after.
    bool paintAndEnd(QWidget *widget, QEvent *event, const char *milestone)
    {
        inner_ = true;
        QCoreApplication::sendEvent(widget, event);
        inner_ = false;
        note(milestone);
        rssKb = procStatusField("VmRSS:").value_or(0);
        threads = procStatusField("Threads:").value_or(0);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return true;
    }

    bool untilFrame_;
    bool inner_ = false;
};


int runChild(int argc, char **argv, quint16 deadPort, bool untilFrame)
{
    FirstPaint probe(untilFrame);
    probe.note("main");
    QApplication app(argc, argv);
    MainProgram::prepareApplication();
    probe.note("app");
    app.installEventFilter(&probe);

    MemorySecureStore secrets;
    std::unique_ptr<MainProgram> program;
    try {
        auto db = AppDb::open();
        probe.note("open");
        for (const Account &account : db->accounts()) {
            auto stored = secrets.write(account.secretKey(), QStringLiteral("bench-parola"));
            wait(std::move(stored));
        }
        AppStateOptions options;
        options.autoSync = true;
        options.secureStore = &secrets;
        options.api.baseUrl = QUrl(QStringLiteral("https://127.0.0.1:%1/api/v1").arg(deadPort));
        program = std::make_unique<MainProgram>(std::move(db), std::move(options));
        probe.note("window");
        program->show();
        probe.note("show");
    } catch (const std::exception &e) {
        std::fprintf(stderr, "startup_bench child: %s\n", e.what());
        return 1;
    }
    QTimer::singleShot(kChildDeadlineMs, &app, [] {
        std::fprintf(stderr, "startup_bench child: no rows painted within %d s\n", kChildDeadlineMs / 1000);
        QCoreApplication::exit(1);
    });
    const int code = app.exec();
    if (code == 0 && probe.at.contains(untilFrame ? "frame" : "rows")) {
        std::printf("child");
        for (std::size_t i = 0; i < milestoneCount(untilFrame); ++i)
            std::printf(" %s=%lld", kMilestones[i], probe.at.contains(kMilestones[i]) ? probe.at[kMilestones[i]] : 0LL);
        std::printf(" rss_kb=%ld threads=%ld\n", probe.rssKb, probe.threads);
        std::fflush(stdout);
    }
    program.reset();
    return code;
}

// ---- The parent: the store, the cache, the runs

struct Options {
    int mails = 100'000;
    int repeats = 5;
    QString db;
    QString only;
    bool untilFrame = false;
    bool verbose = false;
    bool dropAllCaches = false; // the whole machine's file cache, shared with everyone on it
    bool wants(const char *scenario) const { return only.isEmpty() || only == QLatin1String(scenario); }
};

Options parseOptions(int argc, char **argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--mails"))
            o.mails = std::max(1, intArgument(i, argc, argv, o.mails));
        else if (!std::strcmp(argv[i], "--repeats"))
            o.repeats = std::max(1, intArgument(i, argc, argv, o.repeats));
        else if (!std::strcmp(argv[i], "--db") && i + 1 < argc)
            o.db = QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(argv[i], "--only") && i + 1 < argc)
            o.only = QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(argv[i], "--until") && i + 1 < argc)
            o.untilFrame = !std::strcmp(argv[++i], "frame");
        else if (!std::strcmp(argv[i], "--verbose"))
            o.verbose = true;
        else if (!std::strcmp(argv[i], "--drop-all-caches"))
            o.dropAllCaches = true;
    }
    return o;
}

// A loopback port that was free a moment ago and has no listener now.
quint16 deadPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("no free loopback port");
    return server.serverPort();
}

// Builds the store unless the file holds one, and points its accounts at the dead port.
void prepareStore(const QString &path, int mails, quint16 port)
{
    auto db = AppDb::openAt(path);
    if (db->db().scalar(QStringLiteral("SELECT COUNT(*) FROM mails")).toLongLong() == 0) {
        QElapsedTimer t;
        t.start();
        const StoredMailbox box = storeMailbox(*db, mails);
        std::fprintf(stderr, "startup_bench: %lld mails stored in %.1f s\n", box.mails, t.elapsed() / 1000.0);
    }
    for (Account account : db->accounts()) {
        account.imapHost = QStringLiteral("127.0.0.1");
        account.imapPort = port;
        account.smtpHost = QStringLiteral("127.0.0.1");
        account.smtpPort = port;
        db->updateAccount(account);
    }
    db->db().exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

// Drops the store's files from the file cache; true when the whole cache could be dropped too.
bool dropCache(const QString &path, bool dropAll)
{
    dropStoreFromCache(path);
    if (!dropAll)
        return false;
    ::sync();
    QFile all(QStringLiteral("/proc/sys/vm/drop_caches"));
    return all.open(QIODevice::WriteOnly) && all.write("1") == 1;
}

struct Run {
    bool program = false;
    qint64 spawnNs = 0;
    std::map<std::string, qint64> at;
    long rssKb = 0;
    long threads = 0;

    double msTo(const char *milestone) const { return (at.at(milestone) - spawnNs) / 1e6; }
};

// One start: this program as the child, or (program) the real tolvi_mail with the probe loaded.
Run runOnce(const QString &dataDir, quint16 port, const Options &o, bool program = false)
{
    const bool verbose = o.verbose;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TOLVI_DATA_DIR"), dataDir);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TOLVI_NO_UPDATE"), QStringLiteral("1")); // no update portal is asked
    if (program) {
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(TOLVI_STARTUP_PROBE));
        env.insert(QStringLiteral("TOLVI_PROBE_UNTIL"), o.untilFrame ? QStringLiteral("frame") : QStringLiteral("rows"));
    }
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(verbose ? QProcess::ForwardedErrorChannel : QProcess::SeparateChannels);
    if (!verbose)
        child.setStandardErrorFile(QProcess::nullDevice());
    Run run;
    run.program = program;
    run.spawnNs = nowNs();
    if (program)
        child.start(QStringLiteral(TOLVI_MAIL_EXE), {});
    else
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), QString::number(port),
                                                               o.untilFrame ? QStringLiteral("frame") : QStringLiteral("rows")});
    if (!child.waitForFinished(kChildDeadlineMs + 30'000) || child.exitCode() != 0)
        throw std::runtime_error("the child failed (run with --verbose to see its messages)");
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    if (fields.value(0) != "child")
        throw std::runtime_error("the child printed no milestones");
    for (const QByteArray &field : fields.mid(1)) {
        const qsizetype eq = field.indexOf('=');
        const std::string name = field.left(eq).toStdString();
        if (name == "rss_kb")
            run.rssKb = field.mid(eq + 1).toLong();
        else if (name == "threads")
            run.threads = field.mid(eq + 1).toLong();
        else
            run.at[name] = field.mid(eq + 1).toLongLong();
    }
    const Milestones m = milestonesOf(program);
    for (std::size_t i = 0; i < milestoneCount(o.untilFrame, program); ++i)
        if (!run.at.contains(m.names[i]) || run.at.at(m.names[i]) == 0)
            throw std::runtime_error(std::string("the child did not reach ") + m.names[i]);
    return run;
}

void report(const char *scenario, int mails, const std::vector<Run> &runs, bool untilFrame, bool wholeCacheDropped)
{
    std::vector<double> total, rss, threads;
    std::map<std::string, std::vector<double>> phases;
    double longest = 0;
    const bool program = !runs.empty() && runs.front().program;
    const Milestones m = milestonesOf(program);
    const std::size_t count = milestoneCount(untilFrame, program);
    for (const Run &r : runs) {
        total.push_back(r.msTo(m.names[count - 1]));
        longest = std::max(longest, total.back());
        rss.push_back(r.rssKb / 1024.0);
        threads.push_back(double(r.threads));
        qint64 before = r.spawnNs;
        for (std::size_t i = 0; i < count; ++i) {
            const qint64 t = r.at.at(m.names[i]);
            phases[m.phases[i]].push_back((t - before) / 1e6);
            before = t;
        }
    }
    std::printf("{\"scenario\":\"%s\",\"mails\":%d,\"runs\":%zu,\"first_paint_ms\":%.1f,\"max_ms\":%.1f,\"rss_mb\":%.1f",
                scenario, mails, runs.size(), median(total), longest, median(rss));
    for (std::size_t i = 0; i < count; ++i)
        std::printf(",\"%s_ms\":%.1f", m.phases[i], median(phases[m.phases[i]]));
    std::printf(",\"threads\":%.0f,\"until\":\"%s\"", median(threads), untilFrame ? "frame" : "rows");
    if (std::strcmp(scenario, "startup_cold") == 0)
        std::printf(",\"whole_cache_dropped\":%s", wholeCacheDropped ? "true" : "false");
    const bool met = median(total) <= kGoalMs && median(rss) <= kGoalMb;
    std::printf(",\"goal_ms\":%.0f,\"goal_mb\":%.0f,\"ok\":%s}\n", kGoalMs, kGoalMb, met ? "true" : "false");
    std::fflush(stdout);
}

int runParent(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const Options o = parseOptions(argc, argv);
    QTemporaryDir temp;
    QString path = o.db;
    if (path.isEmpty()) {
        if (!temp.isValid())
            throw std::runtime_error("cannot create a temporary folder");
        path = temp.filePath(kDbName);
    } else if (QFileInfo(path).fileName() != kDbName) {
        throw std::runtime_error("--db names a file called tolvi_mail.db (the program opens that name in its folder)");
    }
    path = QFileInfo(path).absoluteFilePath();
    const QString dataDir = QFileInfo(path).absolutePath();
    const quint16 port = deadPort();
    prepareStore(path, o.mails, port);
    const int mails = int(AppDb::openAt(path)->db().scalar(QStringLiteral("SELECT COUNT(*) FROM mails")).toLongLong());

    if (o.wants("startup_cold")) {
        std::vector<Run> runs;
        bool whole = true;
        for (int i = 0; i < o.repeats; ++i) {
            whole = dropCache(path, o.dropAllCaches) && whole;
            runs.push_back(runOnce(dataDir, port, o));
        }
        report("startup_cold", mails, runs, o.untilFrame, whole);
    }
    if (o.wants("startup_warm")) {
        runOnce(dataDir, port, o); // fills the cache
        std::vector<Run> runs;
        for (int i = 0; i < o.repeats; ++i)
            runs.push_back(runOnce(dataDir, port, o));
        report("startup_warm", mails, runs, o.untilFrame, false);
    }
    if (o.wants("startup_program")) {
        runOnce(dataDir, port, o, true); // fills the cache
        std::vector<Run> runs;
        for (int i = 0; i < o.repeats; ++i)
            runs.push_back(runOnce(dataDir, port, o, true));
        report("startup_program", mails, runs, o.untilFrame, false);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    try {
        if (argc >= 4 && !std::strcmp(argv[1], "--child"))
            return runChild(argc, argv, quint16(std::atoi(argv[2])), !std::strcmp(argv[3], "frame"));
        return runParent(argc, argv);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "startup_bench: %s\n", e.what());
        return 1;
    }
}
