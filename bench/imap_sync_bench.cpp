// IMAP sync benchmark: a first sync of an account from a local Dovecot into a fresh store,
// against mbsync pulling the same messages from the same server into a Maildir.
//
//   imap_sync_bench [--messages N] [--folders K] [--repeats R] [--no-peer] [--no-wide] [--trace]
//                   [--batch B] [--in-flight F] [--queued Q] [--sessions S] [--only S1,S2]
//
// The server holds N messages (10,000): half in the inbox, the rest spread over K further
// folders (5), with the generator's mix of plain, HTML and attachment mail (a few above the
// size up to which a sync fetches whole messages). Two kinds of run:
// - "product": the product's windows, so a first sync takes only the newest 400 of the inbox and
//   150 of every other folder (Trash is not synced); mbsync gets the same MaxMessages;
// - "wide": the windows widened through the service's options (as tests scale time-outs), so
//   both sides fetch every message.
// mbsync runs with its default settings (which sync every file it writes) and with "FSync no".
// After one untimed warm-up of each side (the server's caches), the sides run R times (3) in
// turn; each line gives the median run. The rates count the messages actually stored (mbsync
// keeps flagged mail beyond its window and leaves out mail above the size limit, so its count
// differs a little).
//
// Output, one JSON line each: "fill" (the server's mailbox); per kind of run "imap_sync"
// (messages stored, messages per second, the program's and the store writer thread's own CPU
// time, the peak resident memory during a sync, the longest
// stall of the event loop, the longest call of the window to queue a small write of its own on
// the writer during the sync and the longest such write waited on the writer before it ran, the
// longest job (or transaction of grouped jobs) of the store writer and the most jobs one such
// transaction held), "mbsync" (per FSync setting) and
// "imap_sync_ratio" (our rate over mbsync's, for both settings); "ensure_body" (a 5 MB HTML mail
// opened: its time and the longest stall of the event loop meanwhile). With --trace, per kind of
// run a "sync_trace" line per step of a folder's sync (select, headers, bodies, parse, store,
// flags: how long the sync waited for it, summed over the timed runs, with its share of their
// wall time, its count and the median, 90th percentile and longest of one, and the bytes of the
// body answers), and "sync_batch" lines giving each batch of the last run its three waits.
// --batch, --in-flight, --queued and --sessions set the sync's SyncPipeline (UIDs per body fetch,
// fetches on the wire at once, mails queued on the writer, IMAP sessions sharing the folders) to
// tune them. With more than one session the trace's waits are summed over the sessions, so their
// shares may add up to more than the wall time.
//
// --only runs the named scenarios alone (each once): "sync" (all of the above), "huge_parts"
// (on a server of its own: a mail with a 70 MB attachment synced and the attachment fetched,
// its MD5 checked, then a mail of a 63 MiB header synced, each with the longest stall of the
// event loop and the peak resident memory: "huge_sync", "huge_attachment", "huge_header"),
// "memory_after_sync" (the N messages synced whole with the wide windows, then the resident
// memory at the sync's end and while the program idles for ten seconds, with the time it took
// to fall under 150 MB: "memory_after_sync"), "unchanged" (a second sync with nothing new, its
// time and the header fetches it sent: "sync_unchanged"). Options this program does not know
// are ignored, so scripts/bench can pass the same arguments to every benchmark.

#include "bench_support.h"
#include "core/async.h"
#include "mail/mail_service.h"
#include "mail_generator.h"
#include "model/account.h"
#include "model/mail_item.h"
#include "store/app_db.h"
#include "store/store_writer.h"
#include "support/dovecot_server.h"
#include "support/memory_secure_store.h"
#include "support/test_tls.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace {

constexpr int kFillBatch = 50; // messages generated and written at a time (keeps memory low)
constexpr qint64 kMaxBodyBytes = 614'400;
constexpr int kWide = 1 << 30; // a window beyond any mailbox here
constexpr int kGuiWriteEveryMs = 20;
constexpr qsizetype kLargeHtmlBytes = 5 * 1024 * 1024;
// The loop's longest wall stall: under a frame while mail is synced, under 50 ms while a huge
// part is fetched or a huge mail stored (on a quiet machine; the turns' CPU goal holds on any).
constexpr double kFrameStallGoalMs = 16;
constexpr double kStallGoalMs = 50;

struct Options {
    int messages = 10000;
    int folders = 5;
    int repeats = 3;
    bool peer = true;
    bool wide = true;
    bool trace = false;
    SyncPipeline pipeline;
    QStringList only; // empty: the sync scenarios
};

// One kind of run: the windows of both sides.
struct Kind {
    const char *name;
    SyncWindows windows;
};

const char *const kFolderNames[] = {"Sent", "Archive", "Arşiv Eski", "Projeler/Tolvi", "Müşteriler",
                                    "Junk", "Drafts", "Bültenler", "Projeler", "Eski Projeler"};

QString folderName(int i)
{
    if (i < int(std::size(kFolderNames)))
        return QString::fromUtf8(kFolderNames[i]);
    return QStringLiteral("Klasör %1").arg(i + 1);
}

Options parse(int argc, char **argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        auto value = [&](int fallback) { return intArgument(i, argc, argv, fallback); };
        if (!std::strcmp(argv[i], "--messages"))
            o.messages = value(o.messages);
        else if (!std::strcmp(argv[i], "--folders"))
            o.folders = value(o.folders);
        else if (!std::strcmp(argv[i], "--repeats"))
            o.repeats = std::max(1, value(o.repeats));
        else if (!std::strcmp(argv[i], "--no-peer"))
            o.peer = false;
        else if (!std::strcmp(argv[i], "--no-wide"))
            o.wide = false;
        else if (!std::strcmp(argv[i], "--trace"))
            o.trace = true;
        else if (!std::strcmp(argv[i], "--batch"))
            o.pipeline.batch = std::max(1, value(o.pipeline.batch));
        else if (!std::strcmp(argv[i], "--in-flight"))
            o.pipeline.inFlight = std::max(1, value(o.pipeline.inFlight));
        else if (!std::strcmp(argv[i], "--queued"))
            o.pipeline.queuedMails = std::max(1, value(o.pipeline.queuedMails));
        else if (!std::strcmp(argv[i], "--sessions"))
            o.pipeline.sessions = std::max(1, value(o.pipeline.sessions));
        else if (!std::strcmp(argv[i], "--only") && i + 1 < argc)
            o.only = QString::fromLocal8Bit(argv[++i]).split(u',', Qt::SkipEmptyParts);
    }
    return o;
}

long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The high-water mark since the last reset (VmHWM); getrusage's lifetime peak where it is missing.
long peakRssSinceResetKb()
{
    return procStatusField("VmHWM:").value_or(peakRssKb());
}

long currentRssKb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

struct Fill {
    qint64 messages = 0;
    qint64 bytes = 0;
    qint64 large = 0;
    qint64 expected = 0; // what a first sync with the product's windows should store
    double seconds = 0;
};

Fill fill(DovecotServer &server, const Options &o)
{
    QElapsedTimer timer;
    timer.start();
    MailGenerator generator;
    Fill f;
    QList<std::pair<QString, int>> plan;
    const int inbox = o.folders == 0 ? o.messages : o.messages / 2;
    plan.append({QStringLiteral("INBOX"), inbox});
    for (int i = 0; i < o.folders; ++i) {
        const int rest = o.messages - inbox;
        plan.append({folderName(i), rest / o.folders + (i < rest % o.folders ? 1 : 0)});
    }
    for (const auto &[mailbox, count] : plan) {
        if (!server.createMailbox(mailbox))
            throw std::runtime_error("cannot create mailbox " + mailbox.toStdString());
        for (int done = 0; done < count;) {
            QList<DovecotServer::Delivery> batch;
            for (int i = 0; i < kFillBatch && done < count; ++i, ++done) {
                GeneratedMessage m = generator.next();
                batch.append({std::move(m.raw), std::move(m.flags)});
            }
            if (!server.deliverMany(mailbox, batch))
                throw std::runtime_error("cannot deliver to " + mailbox.toStdString());
        }
        const SyncWindows product;
        f.expected += std::min(count, mailbox == QStringLiteral("INBOX") ? product.inbox : product.folder);
    }
    // The server reads the new files and builds its indexes once here, not inside a timed run.
    const auto status = server.doveadm({QStringLiteral("mailbox"), QStringLiteral("status"), QStringLiteral("-u"), server.user(),
                                        QStringLiteral("messages"), QStringLiteral("*")});
    if (status.exitCode != 0)
        throw std::runtime_error("doveadm mailbox status failed: " + status.errors.toStdString());
    f.messages = generator.stats().messages;
    f.bytes = generator.stats().bytes;
    f.large = generator.stats().large;
    f.seconds = timer.elapsed() / 1000.0;
    return f;
}

struct SyncRun {
    qint64 stored = 0;
    qint64 reported = 0; // ids syncAccount returned
    qint64 withBody = 0;
    double seconds = 0;
    double cpuSeconds = 0; // all threads of the program during the sync
    double stallMs = 0;
    LoopTurn turn; // the longest turn of the loop by the window thread's CPU
    int turnsOverGoal = 0;
    double guiWriteMs = 0; // the longest the window's call to queue its write took during the sync
    double guiWriteWaitMs = 0; // the longest the window's write waited on the writer before it ran
    double writerJobMs = 0;
    int writerGroup = 0;
    double writerCpuSeconds = 0; // the store writer thread's own CPU time during the sync
    long rssBeforeKb = 0;
    long peakRssKb = 0; // during the sync
    std::vector<SyncStep> steps;
};

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// The steps of the runs of one kind, summed per stage, and each batch of the last run.
void printTrace(const char *kind, const std::vector<SyncRun> &runs)
{
    double wall = 0;
    for (const SyncRun &r : runs)
        wall += r.seconds * 1000;
    for (const char *stage : {"select", "headers", "bodies", "parse", "store", "flags"}) {
        std::vector<double> ms;
        qint64 bytes = 0, messages = 0;
        for (const SyncRun &r : runs)
            for (const SyncStep &s : r.steps)
                if (!std::strcmp(s.stage, stage)) {
                    ms.push_back(s.ms);
                    bytes += s.bytes;
                    messages += s.messages;
                }
        double sum = 0;
        for (double v : ms)
            sum += v;
        std::printf("{\"scenario\":\"sync_trace\",\"windows\":\"%s\",\"stage\":\"%s\",\"steps\":%zu,"
                    "\"messages\":%lld,\"mbytes\":%.1f,\"sum_ms\":%.0f,\"share\":%.2f,\"median_ms\":%.2f,"
                    "\"p90_ms\":%.2f,\"max_ms\":%.1f,\"runs\":%zu,%s}\n",
                    kind, stage, ms.size(), messages, bytes / 1048576.0, sum, wall > 0 ? sum / wall : 0.0,
                    median(ms), percentile(ms, 0.9), ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end()),
                    runs.size(), qPrintable(noGoalFields()));
    }
    if (runs.empty())
        return;
    // Each batch's three waits (its store is awaited after the next batch's parse).
    struct Waits {
        int messages = 0;
        qint64 bytes = 0;
        double bodies = 0, parse = 0, store = 0;
    };
    std::vector<std::pair<std::pair<QString, int>, Waits>> batches;
    for (const SyncStep &s : runs.back().steps) {
        if (s.batch < 0)
            continue;
        const std::pair<QString, int> key{s.folder, s.batch};
        auto it = std::find_if(batches.begin(), batches.end(), [&](const auto &b) { return b.first == key; });
        if (it == batches.end())
            it = batches.insert(batches.end(), {key, Waits{}});
        Waits &w = it->second;
        if (!std::strcmp(s.stage, "bodies")) {
            w.bodies = s.ms;
            w.bytes = s.bytes;
        } else if (!std::strcmp(s.stage, "parse")) {
            w.parse = s.ms;
            w.messages = s.messages;
        } else if (!std::strcmp(s.stage, "store")) {
            w.store += s.ms; // one step per transaction of the batch
        }
    }
    for (const auto &[key, w] : batches)
        std::printf("{\"scenario\":\"sync_batch\",\"windows\":\"%s\",\"folder\":\"%s\",\"batch\":%d,"
                    "\"messages\":%d,\"kbytes\":%.0f,\"bodies_ms\":%.2f,\"parse_ms\":%.2f,\"store_ms\":%.2f,%s}\n",
                    kind, qPrintable(key.first), key.second, w.messages, w.bytes / 1024.0, w.bodies, w.parse, w.store,
                    qPrintable(noGoalFields()));
}

// Sets the data folder for the lifetime of the object.
class DataFolder {
public:
    DataFolder() : previous_(qgetenv("TOLVI_DATA_DIR")) { qputenv("TOLVI_DATA_DIR", dir_.path().toUtf8()); }
    ~DataFolder()
    {
        if (previous_.isEmpty())
            qunsetenv("TOLVI_DATA_DIR");
        else
            qputenv("TOLVI_DATA_DIR", previous_);
    }

private:
    QTemporaryDir dir_;
    QByteArray previous_;
};

SyncRun runOurSync(DovecotServer &server, SyncWindows windows, SyncPipeline pipeline, bool trace = false)
{
    const DataFolder data;
    SyncRun run;
    auto db = AppDb::open();
    Account account = server.account(Security::ssl);
    account.smtpHost = server.host();
    account.id = db->insertAccount(account);
    MemorySecureStore store;
    wait(store.write(account.secretKey(), server.password()));
    StoreWriter writer(db->path(), db->clock());
    StoreWriter::takeCheckpointsFrom(*db); // as a window's state does
    MailServiceOptions options;
    options.windows = windows;
    options.pipeline = pipeline;
    if (trace)
        options.trace = [&run](const SyncStep &step) { run.steps.push_back(step); };
    MailService service(*db, writer, store, options);

    // What a screen does meanwhile: a small write of its own now and then (a flag toggle),
    // queued on the writer's window lane as the window's state queues it.
    QTimer guiWrites;
    guiWrites.setInterval(kGuiWriteEveryMs);
    int toggles = 0;
    auto waitedNs = std::make_shared<std::atomic<qint64>>(0);
    QObject::connect(&guiWrites, &QTimer::timeout, [&] {
        QElapsedTimer t;
        t.start();
        const QString value = QString::number(++toggles % 2);
        const auto queued = std::chrono::steady_clock::now();
        fireAndForget(writer.runFirst([value, queued, waitedNs](AppDb &w) {
                          const qint64 ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                std::chrono::steady_clock::now() - queued)
                                                .count();
                          if (ns > waitedNs->load())
                              waitedNs->store(ns);
                          w.setSetting(QStringLiteral("bench.toggle"), value);
                      }),
                      QStringLiteral("bench"));
        run.guiWriteMs = std::max(run.guiWriteMs, t.nsecsElapsed() / 1e6);
    });

    run.rssBeforeKb = currentRssKb();
    resetPeakRss();
    StallProbe probe;
    QElapsedTimer timer;
    const qint64 writerCpuBefore = wait(writer.run([](AppDb &) { return threadCpuNs(); }));
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    timer.start();
    probe.start();
    guiWrites.start();
    // A large mailbox on a slow machine may take minutes; the tests' deadline is not a limit here.
    const QList<qint64> ids = wait(service.syncAccount(account, [](QString) {}), std::chrono::hours(1));
    guiWrites.stop();
    probe.stop();
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.cpuSeconds = cpuSeconds(RUSAGE_SELF) - cpuBefore;
    run.writerCpuSeconds = double(wait(writer.run([](AppDb &) { return threadCpuNs(); })) - writerCpuBefore) / 1e9;
    run.peakRssKb = peakRssSinceResetKb();
    run.stallMs = probe.longestMs();
    probe.mergeInto(run.turn, run.turnsOverGoal);
    run.writerJobMs = writer.longestJobMs();
    run.writerGroup = writer.largestGroup();
    run.guiWriteWaitMs = double(waitedNs->load()) / 1e6;
    run.reported = ids.size();
    run.stored = db->db().scalar(QStringLiteral("SELECT COUNT(*) FROM mails WHERE account_id = ?"), {*account.id}).toLongLong();
    run.withBody = db->db()
                       .scalar(QStringLiteral("SELECT COUNT(*) FROM mails WHERE account_id = ? AND has_body"), {*account.id})
                       .toLongLong();
    return run;
}

// A 5 MB HTML mail of table rows and paragraphs, as newsletters and reports come.
QByteArray largeHtmlMail()
{
    QByteArray html = "<html><body><h1>Aylık rapor</h1>";
    for (int i = 0; html.size() < kLargeHtmlBytes; ++i)
        html += "<table><tr><td>Satır " + QByteArray::number(i) + "</td><td><b>Müşteri</b> siparişi ve "
                "teslim tarihi</td><td><a href=\"https://ornek.com/" + QByteArray::number(i) + "\">bağlantı</a></td>"
                "</tr></table><p>Açıklama metni, biraz uzun bir paragraf, çeşitli <i>biçimlerle</i>.</p>\r\n";
    html += "</body></html>";
    return "From: Rapor <rapor@ornek.com>\r\nTo: ayse@example.com\r\nSubject: Büyük rapor\r\n"
           "Message-ID: <buyuk-rapor@ornek.com>\r\nDate: Mon, 2 Jun 2025 10:00:00 +0300\r\nMIME-Version: 1.0\r\n"
           "Content-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + html;
}

struct BodyRun {
    double ms = 0;
    double stallMs = 0;
    LoopTurn turn;
    int turnsOverGoal = 0;
    double mbytes = 0;
    bool stored = false;
};

const QString kLargeMailbox = QStringLiteral("Büyük");

// The large mail, alone in a folder of its own (after the sync runs, which do not see it).
qint64 deliverLargeMail(DovecotServer &server)
{
    const QByteArray raw = largeHtmlMail();
    if (!server.createMailbox(kLargeMailbox) || !server.deliverMany(kLargeMailbox, {{raw, {}}}))
        throw std::runtime_error("cannot deliver the large mail");
    return raw.size();
}

// ensureBody of the large mail, which a sync stores without its body.
BodyRun runEnsureBody(DovecotServer &server, qint64 size)
{
    const QString mailbox = kLargeMailbox;
    const DataFolder data;
    auto db = AppDb::open();
    Account account = server.account(Security::ssl);
    account.id = db->insertAccount(account);
    MemorySecureStore store;
    wait(store.write(account.secretKey(), server.password()));
    const qint64 folder = db->upsertFolder(*account.id, mailbox, mailbox, FolderRole::other).id;
    NewMail row;
    row.accountId = *account.id;
    row.folderId = folder;
    row.uid = 1;
    row.subject = QStringLiteral("Büyük rapor");
    row.size = size;
    const qint64 id = *db->insertMail(row);
    StoreWriter writer(db->path(), db->clock());
    MailService service(*db, writer, store);

    BodyRun run;
    run.mbytes = size / 1048576.0;
    StallProbe probe;
    QElapsedTimer timer;
    probe.start();
    timer.start();
    const std::optional<MailItem> opened = wait(service.ensureBody(*db->mail(id)), std::chrono::minutes(5));
    run.ms = timer.nsecsElapsed() / 1e6;
    probe.stop();
    run.stallMs = probe.longestMs();
    probe.mergeInto(run.turn, run.turnsOverGoal);
    run.stored = opened && opened->hasBody && !opened->bodyHtml.isEmpty();
    return run;
}

struct PeerRun {
    qint64 stored = 0;
    double seconds = 0;
    double cpuSeconds = 0;
};

QString mbsyncConfig(const DovecotServer &server, const QString &target, SyncWindows windows, bool fsync)
{
    // Pull only, a new Maildir each run; the same windows as a first sync of ours, and whole
    // messages only up to the same size (mbsync leaves larger ones out).
    const QString far = QStringLiteral("IMAPAccount bench\nHost %1\nPort %2\nUser %3\nPass \"%4\"\n"
                                       "SSLType IMAPS\nCertificateFile %5\n\n"
                                       "IMAPStore far\nAccount bench\n\n")
                            .arg(server.host())
                            .arg(server.tlsPort())
                            .arg(server.user(), server.password(), testtls::caPemPath());
    const QString near = QStringLiteral("MaildirStore near\nPath %1/\nInbox %1/INBOX\nSubFolders Verbatim\nMaxSize %2\n\n")
                             .arg(target)
                             .arg(kMaxBodyBytes);
    const QString channel = QStringLiteral("Channel %1\nFar :far:\nNear :near:\nPatterns %2\nMaxMessages %3\n"
                                           "ExpireUnread yes\nCreate Near\nSync Pull\nExpunge None\nRemove None\n\n");
    // MaxMessages 0 is no limit; the default of FSync is yes.
    const auto limit = [](int window) { return window >= kWide ? 0 : window; };
    return QString::fromLatin1(fsync ? "" : "FSync no\n\n") + far + near +
           channel.arg(QStringLiteral("inbox"), QStringLiteral("INBOX")).arg(limit(windows.inbox)) +
           channel.arg(QStringLiteral("folders"), QStringLiteral("* !INBOX !Trash")).arg(limit(windows.folder));
}

PeerRun runMbsync(const DovecotServer &server, SyncWindows windows, bool fsync)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("mail"));
    QDir().mkpath(target);
    QFile config(dir.filePath(QStringLiteral("mbsyncrc")));
    if (!config.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the mbsync configuration");
    config.write(mbsyncConfig(server, target, windows, fsync).toUtf8());
    config.close();

    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), dir.path()); // its state files stay in the temporary folder
    p.setProcessEnvironment(env);
    QElapsedTimer timer;
    const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    timer.start();
    p.start(QStringLiteral("mbsync"), {QStringLiteral("-q"), QStringLiteral("-c"), config.fileName(), QStringLiteral("-a")});
    if (!p.waitForFinished(600'000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error("mbsync failed: " + p.readAll().toStdString());
    PeerRun run;
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.cpuSeconds = cpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
    QMap<QString, int> perFolder;
    QDirIterator it(target, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo file(it.next());
        const QString parent = file.dir().dirName();
        if (parent == QStringLiteral("cur") || parent == QStringLiteral("new")) {
            ++run.stored;
            ++perFolder[QDir(target).relativeFilePath(file.dir().absolutePath() + QStringLiteral("/.."))];
        }
    }
    QStringList counts;
    for (auto i = perFolder.cbegin(); i != perFolder.cend(); ++i)
        counts.append(i.key() + QLatin1Char('=') + QString::number(i.value()));
    std::fprintf(stderr, "imap_sync_bench: mbsync stored %s\n", qPrintable(counts.join(QLatin1Char(' '))));
    return run;
}

// ---- --only: the huge parts, memory after a large sync, a sync with nothing new

// One account of the server in a store of its own, as a window's state holds it.
struct Session {
    explicit Session(const DovecotServer &server, MailServiceOptions options = {})
    {
        db = AppDb::open();
        account = server.account(Security::ssl);
        account.smtpHost = server.host();
        account.id = db->insertAccount(account);
        wait(store.write(account.secretKey(), server.password()));
        writer = std::make_unique<StoreWriter>(db->path(), db->clock());
        StoreWriter::takeCheckpointsFrom(*db);
        service = std::make_unique<MailService>(*db, *writer, store, options);
    }

    const DataFolder data;
    std::unique_ptr<AppDb> db;
    Account account;
    MemorySecureStore store;
    std::unique_ptr<StoreWriter> writer;
    std::unique_ptr<MailService> service;
};

struct Probed {
    double ms = 0;
    double stallMs = 0;
    QString turns; // the probe's turn fields
    long peakRssKb = 0;
};

// The task to its end with the event loop's longest stall and the peak memory meanwhile.
template <typename T>
T probed(QCoro::Task<T> task, Probed &run)
{
    resetPeakRss();
    StallProbe probe;
    QElapsedTimer timer;
    probe.start();
    timer.start();
    T value = wait(std::move(task), std::chrono::minutes(10));
    run.ms = timer.nsecsElapsed() / 1e6;
    probe.stop();
    run.stallMs = probe.longestMs();
    run.turns = probe.turnFields();
    run.peakRssKb = peakRssSinceResetKb();
    return value;
}

// Bytes no compressor shrinks, the same on every run.
QByteArray noiseBytes(qsizetype size)
{
    QByteArray out(size, Qt::Uninitialized);
    std::mt19937_64 random(62);
    for (qsizetype i = 0; i + 8 <= size; i += 8) {
        const quint64 v = random();
        std::memcpy(out.data() + i, &v, 8);
    }
    return out;
}

QByteArray base64Lines(const QByteArray &content)
{
    const QByteArray encoded = content.toBase64();
    QByteArray out;
    out.reserve(encoded.size() + encoded.size() / 76 * 2 + 2);
    for (qsizetype at = 0; at < encoded.size(); at += 76)
        out.append(encoded.constData() + at, std::min<qsizetype>(76, encoded.size() - at)).append("\r\n");
    return out;
}

QByteArray hugeAttachmentMail(const QByteArray &content)
{
    return "From: Arsiv <arsiv@ornek.com>\r\nTo: ayse@example.com\r\nSubject: Yedek dosyasi\r\n"
           "Message-ID: <yedek@ornek.com>\r\nDate: Mon, 2 Jun 2025 10:00:00 +0300\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
           "Yedek ekte.\r\n--b\r\nContent-Type: application/octet-stream\r\n"
           "Content-Disposition: attachment; filename=\"yedek.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
           + base64Lines(content) + "--b--\r\n";
}

// A header block just under what the client holds in one answer (64 MiB).
QByteArray hugeHeaderMail()
{
    QByteArray header = "From: Dolgu <dolgu@ornek.com>\r\nTo: ayse@example.com\r\nSubject: Uzun baslik\r\n"
                        "Message-ID: <dolgu@ornek.com>\r\nDate: Mon, 2 Jun 2025 10:00:00 +0300\r\n";
    const QByteArray line = "X-Dolgu: " + QByteArray(990, 'a') + "\r\n";
    while (header.size() + line.size() < 63LL * 1024 * 1024)
        header += line;
    return header + "\r\nKisa metin.\r\n";
}

void runHugeParts()
{
    DovecotServer server;
    if (!server.start())
        throw std::runtime_error("the server does not start");
    const QByteArray content = noiseBytes(70LL * 1000 * 1000);
    const QByteArray md5 = QCryptographicHash::hash(content, QCryptographicHash::Md5);
    const QByteArray mail = hugeAttachmentMail(content);
    if (!server.deliver(QStringLiteral("INBOX"), mail))
        throw std::runtime_error("cannot deliver the attachment mail");
    Session session(server);

    Probed sync;
    const QList<qint64> ids = probed(session.service->syncAccount(session.account, {}), sync);
    std::printf("{\"scenario\":\"huge_sync\",\"mail_mbytes\":%.1f,\"stored\":%lld,\"ms\":%.0f,\"max_stall_ms\":%.1f,%s"
                "\"peak_rss_mb\":%.1f,%s}\n",
                mail.size() / 1048576.0, qint64(ids.size()), sync.ms, sync.stallMs, qPrintable(sync.turns), sync.peakRssKb / 1024.0,
                qPrintable(goalFields("stall_ms", sync.stallMs, kFrameStallGoalMs)));
    std::fflush(stdout);
    if (ids.isEmpty())
        throw std::runtime_error("the attachment mail was not stored");

    const MailItem stored = *session.db->mail(ids.first());
    const QList<AttachmentInfo> files = stored.files();
    if (files.isEmpty())
        throw std::runtime_error("the attachment mail lists no attachment");
    Probed fetch;
    const QByteArray got = probed(session.service->attachment(stored, files.first()), fetch);
    const bool whole = QCryptographicHash::hash(got, QCryptographicHash::Md5) == md5;
    std::printf("{\"scenario\":\"huge_attachment\",\"mbytes\":%.1f,\"md5_ok\":%s,\"ms\":%.0f,\"max_stall_ms\":%.1f,%s"
                "\"peak_rss_mb\":%.1f,%s}\n",
                got.size() / 1048576.0, whole ? "true" : "false", fetch.ms, fetch.stallMs, qPrintable(fetch.turns),
                fetch.peakRssKb / 1024.0, qPrintable(goalFields("stall_ms", fetch.stallMs, kStallGoalMs)));
    std::fflush(stdout);

    const QByteArray header = hugeHeaderMail();
    if (!server.deliver(QStringLiteral("INBOX"), header))
        throw std::runtime_error("cannot deliver the header mail");
    Probed headerSync;
    const QList<qint64> headerIds = probed(session.service->syncAccount(session.account, {}), headerSync);
    std::printf("{\"scenario\":\"huge_header\",\"header_mbytes\":%.1f,\"stored\":%lld,\"ms\":%.0f,\"max_stall_ms\":%.1f,%s"
                "\"peak_rss_mb\":%.1f,%s}\n",
                header.size() / 1048576.0, qint64(headerIds.size()), headerSync.ms, headerSync.stallMs,
                qPrintable(headerSync.turns), headerSync.peakRssKb / 1024.0,
                qPrintable(goalFields("stall_ms", headerSync.stallMs, kStallGoalMs)));
    std::fflush(stdout);
}

// Turns of the event loop for ms milliseconds (what an idle window does).
void idleFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void runFilled(const Options &o, bool memory, bool unchanged)
{
    DovecotServer server;
    if (!server.start())
        throw std::runtime_error("the server does not start");
    const Fill f = fill(server, o);
    MailServiceOptions options;
    options.windows = SyncWindows{kWide, kWide};
    int headerFetches = 0;
    options.trace = [&headerFetches](const SyncStep &step) {
        if (!std::strcmp(step.stage, "headers"))
            ++headerFetches;
    };
    Session session(server, options);
    const long before = currentRssKb();
    Probed first;
    const QList<qint64> ids = probed(session.service->syncAccount(session.account, {}), first);
    if (memory) {
        const long atEnd = currentRssKb();
        std::vector<std::pair<int, long>> samples;
        int under = -1;
        for (int t = 250; t <= 10000; t += 250) {
            idleFor(250);
            const long rss = currentRssKb();
            if (under < 0 && rss < 150 * 1024)
                under = t;
            if (t == 2000 || t == 5000 || t == 10000)
                samples.emplace_back(t, rss);
        }
        std::printf("{\"scenario\":\"memory_after_sync\",\"messages\":%lld,\"stored\":%lld,\"sync_s\":%.1f,"
                    "\"rss_before_mb\":%.1f,\"peak_rss_mb\":%.1f,\"rss_end_mb\":%.1f,\"rss_2s_mb\":%.1f,\"rss_5s_mb\":%.1f,\"rss_10s_mb\":%.1f,"
                    "\"under_150_mb_after_ms\":%d,%s}\n",
                    f.messages, qint64(ids.size()), first.ms / 1000, before / 1024.0, first.peakRssKb / 1024.0, atEnd / 1024.0,
                    samples.at(0).second / 1024.0, samples.at(1).second / 1024.0, samples.at(2).second / 1024.0, under,
                    qPrintable(goalFields("rss_5s_mb", samples.at(1).second / 1024.0, 150)));
        std::fflush(stdout);
    }
    if (unchanged) {
        headerFetches = 0;
        Probed again;
        const QList<qint64> none = probed(session.service->syncAccount(session.account, {}), again);
        std::printf("{\"scenario\":\"sync_unchanged\",\"folders\":%d,\"new\":%lld,\"header_fetches\":%d,\"ms\":%.0f,"
                    "%s\"max_stall_ms\":%.1f,\"goal_header_fetches\":0,\"ok\":%s}\n",
                    o.folders + 1, qint64(none.size()), headerFetches, again.ms, qPrintable(again.turns), again.stallMs,
                    headerFetches == 0 ? "true" : "false");
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char **argv)
{
    TracingApplication<QCoreApplication> app(argc, argv);
    const Options o = parse(argc, argv);
    StallProbe::traceTurns(o.trace);
    testtls::trustTestCa();
    const bool peer = o.peer && !QStandardPaths::findExecutable(QStringLiteral("mbsync")).isEmpty();
    if (o.peer && !peer)
        std::fprintf(stderr, "imap_sync_bench: mbsync not found; running without the peer\n");

    try {
        if (!o.only.isEmpty()) {
            if (o.only.contains(QStringLiteral("huge_parts")))
                runHugeParts();
            const bool memory = o.only.contains(QStringLiteral("memory_after_sync"));
            const bool unchanged = o.only.contains(QStringLiteral("unchanged"));
            if (memory || unchanged)
                runFilled(o, memory, unchanged);
            if (!o.only.contains(QStringLiteral("sync")))
                return 0;
        }
        DovecotServer server;
        if (!server.start())
            return 1;
        const Fill f = fill(server, o);
        std::printf("{\"scenario\":\"fill\",\"messages\":%lld,\"folders\":%d,\"mbytes\":%.1f,\"above_body_limit\":%lld,"
                    "\"expected_first_sync\":%lld,\"s\":%.2f,%s}\n",
                    f.messages, o.folders + 1, f.bytes / 1048576.0, f.large, f.expected, f.seconds, qPrintable(noGoalFields()));
        std::fflush(stdout);

        std::vector<Kind> kinds{{"product", SyncWindows{}}};
        if (o.wide)
            kinds.push_back({"wide", SyncWindows{kWide, kWide}});
        for (const Kind &kind : kinds) {
            runOurSync(server, kind.windows, o.pipeline); // warm-up: the server's caches of the fields a sync asks for
            if (peer)
                runMbsync(server, kind.windows, false);

            std::vector<double> ours, ourStall, guiWrite, guiWait, writerJob, writerGroup, writerCpu, theirs, theirsNoSync, ourCpu, theirCpu, noSyncCpu;
            long peak = 0;
            SyncRun lastOurs;
            PeerRun lastTheirs;
            std::vector<SyncRun> traced;
            LoopTurn longestTurn;
            int turnsOverGoal = 0;
            for (int r = 0; r < o.repeats; ++r) {
                lastOurs = runOurSync(server, kind.windows, o.pipeline, o.trace);
                if (o.trace)
                    traced.push_back(lastOurs);
                ours.push_back(lastOurs.stored / lastOurs.seconds);
                ourCpu.push_back(lastOurs.cpuSeconds);
                ourStall.push_back(lastOurs.stallMs);
                turnsOverGoal += lastOurs.turnsOverGoal;
                if (lastOurs.turn.cpuMs > longestTurn.cpuMs)
                    longestTurn = lastOurs.turn;
                guiWrite.push_back(lastOurs.guiWriteMs);
                writerJob.push_back(lastOurs.writerJobMs);
                writerCpu.push_back(lastOurs.writerCpuSeconds);
                writerGroup.push_back(lastOurs.writerGroup);
                guiWait.push_back(lastOurs.guiWriteWaitMs);
                peak = std::max(peak, lastOurs.peakRssKb);
                if (peer) {
                    lastTheirs = runMbsync(server, kind.windows, true);
                    theirs.push_back(lastTheirs.stored / lastTheirs.seconds);
                    theirCpu.push_back(lastTheirs.cpuSeconds);
                    const PeerRun noSync = runMbsync(server, kind.windows, false);
                    theirsNoSync.push_back(noSync.stored / noSync.seconds);
                    noSyncCpu.push_back(noSync.cpuSeconds);
                }
            }
            const double ourRate = median(ours);
            std::printf("{\"scenario\":\"imap_sync\",\"windows\":\"%s\",\"stored\":%lld,\"reported_new\":%lld,"
                        "\"with_body\":%lld,\"msgs_per_s\":%.0f,\"s\":%.2f,\"cpu_s\":%.2f,\"writer_cpu_s\":%.2f,\"peak_rss_mb\":%.1f,\"rss_before_mb\":%.1f,"
                        "\"max_stall_ms\":%.1f,\"worst_stall_ms\":%.1f,%s\"gui_write_max_ms\":%.1f,\"gui_write_wait_max_ms\":%.1f,"
                        "\"writer_job_max_ms\":%.1f,\"writer_group_max\":%.0f,\"batch\":%d,\"in_flight\":%d,\"queued\":%d,"
                        "\"sessions\":%d,\"repeats\":%d,%s}\n",
                        kind.name, lastOurs.stored, lastOurs.reported, lastOurs.withBody, ourRate, lastOurs.stored / ourRate,
                        median(ourCpu), median(writerCpu), peak / 1024.0, lastOurs.rssBeforeKb / 1024.0, median(ourStall),
                        *std::max_element(ourStall.begin(), ourStall.end()),
                        qPrintable(StallProbe::turnFields(longestTurn, turnsOverGoal)), median(guiWrite), median(guiWait), median(writerJob),
                        median(writerGroup), o.pipeline.batch, o.pipeline.inFlight, o.pipeline.queuedMails, o.pipeline.sessions,
                        o.repeats, qPrintable(goalFields("stall_ms", median(ourStall), kFrameStallGoalMs)));
            if (peer) {
                const double theirRate = median(theirs);
                const double noSyncRate = median(theirsNoSync);
                std::printf("{\"scenario\":\"mbsync\",\"windows\":\"%s\",\"fsync\":true,\"stored\":%lld,"
                            "\"msgs_per_s\":%.0f,\"cpu_s\":%.2f,\"repeats\":%d,%s}\n",
                            kind.name, lastTheirs.stored, theirRate, median(theirCpu), o.repeats, qPrintable(noGoalFields()));
                std::printf("{\"scenario\":\"mbsync\",\"windows\":\"%s\",\"fsync\":false,\"msgs_per_s\":%.0f,"
                            "\"cpu_s\":%.2f,\"repeats\":%d,%s}\n",
                            kind.name, noSyncRate, median(noSyncCpu), o.repeats, qPrintable(noGoalFields()));
                std::printf("{\"scenario\":\"imap_sync_ratio\",\"windows\":\"%s\",\"ours_per_s\":%.0f,"
                            "\"mbsync_per_s\":%.0f,\"ratio\":%.2f,\"mbsync_fsync_no_per_s\":%.0f,"
                            "\"ratio_fsync_no\":%.2f,%s}\n",
                            kind.name, ourRate, theirRate, theirRate > 0 ? ourRate / theirRate : 0.0, noSyncRate,
                            noSyncRate > 0 ? ourRate / noSyncRate : 0.0,
                            qPrintable(goalFields("ratio_fsync_no", noSyncRate > 0 ? ourRate / noSyncRate : 0.0, 1.0, GoalKind::atLeast)));
            }
            if (o.trace)
                printTrace(kind.name, traced);
            std::fflush(stdout);
        }

        std::vector<double> bodyMs, bodyStall;
        BodyRun body;
        LoopTurn bodyTurn;
        int bodyTurnsOver = 0;
        const qint64 largeSize = deliverLargeMail(server);
        for (int r = 0; r < o.repeats; ++r) {
            body = runEnsureBody(server, largeSize);
            bodyMs.push_back(body.ms);
            bodyStall.push_back(body.stallMs);
            bodyTurnsOver += body.turnsOverGoal;
            if (body.turn.cpuMs > bodyTurn.cpuMs)
                bodyTurn = body.turn;
        }
        std::printf("{\"scenario\":\"ensure_body\",\"mbytes\":%.1f,\"stored\":%s,\"ms\":%.0f,\"max_stall_ms\":%.1f,%s"
                    "\"repeats\":%d,%s}\n",
                    body.mbytes, body.stored ? "true" : "false", median(bodyMs), median(bodyStall),
                    qPrintable(StallProbe::turnFields(bodyTurn, bodyTurnsOver)), o.repeats,
                    qPrintable(goalFields("stall_ms", median(bodyStall), kStallGoalMs)));
        std::fflush(stdout);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "imap_sync_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
