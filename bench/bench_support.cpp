/*
 * Measures the running process for benchmarks (CPU time, memory, heap, loop stalls) and writes the
 * figures as text and JSON fragments. A StallProbe watches the loop in two ways: its own timer,
 * whose late ticks show how long the loop was busy, and the CPU time of each turn, which the
 * shared TurnMeter hands to the started probes. Event costs arrive through turn_trace::delivered,
 * the dispatcher's signals end a turn, and the meter then clears its events for the next one.
 * Figures build up from start() to stop() and are read afterwards. The memory functions are
 * separate from this and take a snapshot of /proc or of malloc's own accounts.
 */
#include "bench_support.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QHash>

#include <QByteArray>
#include <QMetaEnum>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>
#include <sys/resource.h>

// Sorts its own copy, so the caller's order stays. An even count gives the upper of the two middle
// values: {4, 1, 3, 2} gives 3. No values give 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

QString capitalized(const QString &text, const QLocale &language)
{
    if (text.isEmpty() || !text.at(0).isLower())
        return text;
    const qsizetype first = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
    // The locale decides the capital: Turkish makes "İ" of "i" where English makes "I".
    return language.toUpper(text.left(first)) + text.mid(first);
}

// The field is matched as a line's prefix and needs its colon: "VmRSS:" reads 1234 from "VmRSS:
// 1234 kB", while "VmRSS" would leave the colon in front of the number and give 0. No value comes
// back when the file cannot be opened or no line matches.
std::optional<long> procStatusField(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').constFirst().toLong();
    return std::nullopt;
}

// Writing 5 to clear_refs makes the kernel lower the peak resident size (VmHWM) to the current
// one. If the file cannot be opened, the old peak stays and later readings still include it.
void resetPeakRss()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// Gives JSON members without braces or a trailing comma. Unit "ms", figure 12 and goal 16 with
// atMost give "goal_ms":16,"ok":true; a figure equal to the goal meets it. A goal of 0 or less
// means there is none, and the key then carries no unit.
QString goalFields(const char *unit, double figure, double goal, GoalKind kind)
{
    if (goal <= 0)
        return QStringLiteral("\"goal\":null,\"ok\":null");
    const bool met = kind == GoalKind::atMost ? figure <= goal : figure >= goal;
    return QStringLiteral("\"goal_%1\":%2,\"ok\":%3")
        .arg(QLatin1String(unit), QString::number(goal, 'g', 6), met ? QStringLiteral("true") : QStringLiteral("false"));
}

void dropStoreFromCache(const QString &path)
{
    // The database file and the two files SQLite keeps beside it; one that does not exist is
    // skipped.
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        const QByteArray file = QFile::encodeName(path + suffix);
        const int fd = ::open(file.constData(), O_RDONLY);
        // The sync must come before the advice: the kernel drops only clean pages, so unwritten
        // ones would stay cached. Length 0 means up to the end of the file.
        if (fd < 0)
            continue;
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

// Expects i at the option's own index and moves it onto the value, so the caller's loop goes on
// after it. The fallback serves only when no argument follows; text that is no number gives 0, and
// so does a negative one.
int intArgument(int &i, int argc, char **argv, int fallback)
{
    if (i + 1 >= argc)
        return fallback;
    return std::max(0, std::atoi(argv[++i]));
}

// User and system time together, for RUSAGE_SELF or RUSAGE_CHILDREN; the latter counts only
// children that ended and were waited for.
double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double loadAverage()
{
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : 0;
}

// Counts only the calling thread's time on a CPU, so waiting and other threads' work stay out of a
// turn's cost.
qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

QString jsonString(const QString &text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        if (c.unicode() < 0x20)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out + QLatin1Char('"');
}

namespace {

// The turns of the window thread's loop. A dispatcher on GLib signals awake() or aboutToBlock()
// once on every return to it; the plain Unix one signals awake() on each and aboutToBlock()
// in the middle of some. Every probe started hears of every turn's end.
class TurnMeter : public QObject {
public:
    // The first call must come after the application is created: the constructor takes it as
    // parent and connects to its thread's dispatcher.
    static TurnMeter &instance()
    {
        static TurnMeter *meter = new TurnMeter(); // lives as long as the application
        return *meter;
    }

    void add(StallProbe *probe)
    {
        if (std::find(probes_.begin(), probes_.end(), probe) != probes_.end())
            return;
        // Only the first probe opens a fresh turn. One that joins others gets the turn already
        // running, with what it has cost so far.
        if (probes_.empty()) {
            // What the benchmark did before starting the probe is not the turn's.
            turnStartCpuNs_ = threadCpuNs();
            top_.fill(Event{});
            events_ = 0;
            firstEventWallNs_ = -1;
        }
        probes_.push_back(probe);
    }
    void remove(StallProbe *probe) { probes_.erase(std::remove(probes_.begin(), probes_.end(), probe), probes_.end()); }

    void delivered(const char *className, const QString &objectName, QEvent::Type type, qint64 cpuNs, qint64 startWallNs)
    {
        if (probes_.empty())
            return;
        // Wall time runs from the turn's first event, so the loop's wait for that event is not
        // counted.
        if (firstEventWallNs_ < 0)
            firstEventWallNs_ = startWallNs;
        ++events_;
        // The three costliest of the turn, costliest first.
        auto at = std::find_if(top_.begin(), top_.end(), [cpuNs](const Event &e) { return cpuNs > e.cpuNs; });
        // Empty slots hold -1, so even an event of 0 ns finds a place while one is free. With 5, 3
        // and 1 ms held, one of 4 ms lands on the 3: the 3 moves to the last slot and the 1 drops
        // out.
        if (at == top_.end())
            return;
        std::move_backward(at, top_.end() - 1, top_.end());
        *at = Event{className, objectName, type, cpuNs};
    }

    bool traceTurns = false;

private:
    struct Event {
        // Kept as a pointer, not copied, so the name must stay valid until the turn ends.
        const char *className = nullptr;
        QString objectName;
        QEvent::Type type = QEvent::None;
        qint64 cpuNs = -1;
    };

    TurnMeter() : QObject(QCoreApplication::instance())
    {
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread());
        if (!dispatcher)
            return;
        // Direct, so that the turn is closed inside the dispatcher's signal; a queued call would
        // itself be an event of the following turn.
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, &TurnMeter::turnEnded, Qt::DirectConnection);
        if (QByteArray(dispatcher->metaObject()->className()).contains("Glib"))
            connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &TurnMeter::turnEnded, Qt::DirectConnection);
        turnStartCpuNs_ = threadCpuNs();
    }

    QString events() const
    {
        QStringList parts;
        for (const Event &e : top_) {
            // The slots fill from the front, so the first empty one ends the list.
            if (e.cpuNs < 0)
                break;
            QString receiver = QString::fromLatin1(e.className);
            if (!e.objectName.isEmpty())
                receiver += QLatin1Char('[') + e.objectName + QLatin1Char(']');
            // An event type without a name in the enum, such as an application's own, is shown by
            // its number.
            const char *type = QMetaEnum::fromType<QEvent::Type>().valueToKey(e.type);
            parts << QStringLiteral("%1 %2 %3 ms").arg(receiver, type ? QString::fromLatin1(type) : QString::number(e.type)).arg(e.cpuNs / 1e6, 0, 'f', 1);
        }
        return QStringLiteral("%1 events; %2").arg(events_).arg(parts.isEmpty() ? QStringLiteral("none traced") : parts.join(QStringLiteral(", ")));
    }

    void turnEnded()
    {
        // Read before the probes are told, so their reporting does not count towards the turn.
        const qint64 cpu = threadCpuNs();
        const double cpuMs = (cpu - turnStartCpuNs_) / 1e6;
        const double wallMs = firstEventWallNs_ < 0 ? 0 : (turn_trace::wallNs() - firstEventWallNs_) / 1e6;
        // Passed as a function so that the text is built only for a probe that wants it. It reads
        // top_, so the probes must call it before the reset below.
        const std::function<QString()> named = [this] { return events(); };
        // Goes over a copy: a probe's phase callback that starts or stops a probe would change
        // probes_ during the loop.
        for (StallProbe *probe : std::vector<StallProbe *>(probes_))
            probe->turnEnded(cpuMs, wallMs, named);
        top_.fill(Event{});
        events_ = 0;
        firstEventWallNs_ = -1;
        // The meter's own work is not the next turn's.
        turnStartCpuNs_ = threadCpuNs();
    }

    std::vector<StallProbe *> probes_;
    std::array<Event, 3> top_{};
    int events_ = 0;
    qint64 firstEventWallNs_ = -1;
    qint64 turnStartCpuNs_ = 0;
};

bool tracingTurns = false;

} // namespace

void turn_trace::delivered(const char *className, const QString &objectName, QEvent::Type type, qint64 cpuNs,
                           qint64 startWallNs)
{
    TurnMeter::instance().delivered(className, objectName, type, cpuNs, startWallNs);
}

// A steady clock, unmoved by changes to the system time. The startWallNs given to delivered() must
// come from here, since the end of the turn is measured against it.
qint64 turn_trace::wallNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

StallProbe::StallProbe(std::function<QString()> phase, double thresholdMs,
                       std::function<void(double, const QString &)> onStall)
    : phase_(std::move(phase)), thresholdMs_(thresholdMs), onStall_(std::move(onStall))
{
    timer_.setInterval(kTickMs);
    // A coarse timer may fire some percent late, and tick() would take that for a busy loop.
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
}

StallProbe::~StallProbe()
{
    // The meter holds a bare pointer to each started probe, so it must be taken out before it
    // dies. A probe not started skips this and does not create the meter.
    if (started_)
        TurnMeter::instance().remove(this);
}

void StallProbe::traceTurns(bool on)
{
    tracingTurns = on;
}

void StallProbe::start()
{
    longestNs_ = 0;
    overThreshold_ = 0;
    longestPhase_.clear();
    longestTurn_ = LoopTurn();
    turnsOverGoal_ = 0;
    since_.start();
    timer_.start();
    TurnMeter::instance().add(this);
    started_ = true;
}

void StallProbe::stop()
{
    // A last tick by hand, since a stall reaching up to this call has had no timer tick to report
    // it; onStall_ may be called from here. The turn still running is not reported to this probe,
    // as it leaves the meter before that turn ends.
    tick();
    timer_.stop();
    TurnMeter::instance().remove(this);
    started_ = false;
}

double StallProbe::longestMs() const
{
    // A gap of one interval is the timer working; anything above it is time the loop was busy.
    return std::max(0.0, longestNs_ / 1e6 - kTickMs);
}

// The timer cannot fire while the loop is busy, so the gap between two ticks less one interval is
// the busy time. The phase is asked for when the late tick comes, so it names the one reached by
// then, not necessarily the one that began the stall.
void StallProbe::tick()
{
    const qint64 gap = since_.nsecsElapsed();
    since_.restart();
    const double busyMs = gap / 1e6 - kTickMs;
    if (busyMs > thresholdMs_) {
        ++overThreshold_;
        if (onStall_)
            onStall_(busyMs, phase_ ? phase_() : QString());
    }
    // Compares whole gaps, interval included; longestMs() takes the interval off.
    if (gap > longestNs_) {
        longestNs_ = gap;
        longestPhase_ = phase_ ? phase_() : QString();
    }
}

void StallProbe::turnEnded(double cpuMs, double wallMs, const std::function<QString()> &events)
{
    const bool over = cpuMs > kTurnGoalMs;
    if (over)
        ++turnsOverGoal_;
    // Most of the cost here is the text, so it is built only for a new longest turn or, when
    // tracing, for one over the goal.
    if (cpuMs <= longestTurn_.cpuMs && !(over && tracingTurns))
        return;
    QString what = events();
    if (phase_)
        what += QStringLiteral(" (at ") + phase_() + QLatin1Char(')');
    if (over && tracingTurns)
        std::fprintf(stderr, "turn %.1f ms of CPU (wall %.1f ms): %s\n", cpuMs, wallMs, qPrintable(what));
    // Checked again because a traced turn gets this far without being the longest.
    if (cpuMs > longestTurn_.cpuMs)
        longestTurn_ = LoopTurn{cpuMs, wallMs, std::move(what)};
}

QString StallProbe::turnFields() const
{
    return turnFields(longestTurn_, turnsOverGoal_);
}

// Ends with a comma, so another member must follow in the object. A single turn over the goal
// makes turn_ok false.
QString StallProbe::turnFields(const LoopTurn &longest, int overGoal)
{
    return QStringLiteral("\"max_turn_cpu_ms\":%1,\"max_turn_wall_ms\":%2,\"turns_over_16ms_cpu\":%3,\"max_turn_what\":%4,"
                          "\"turn_goal_ms\":%5,\"turn_ok\":%6,")
        .arg(longest.cpuMs, 0, 'f', 1)
        .arg(longest.wallMs, 0, 'f', 1)
        .arg(overGoal)
        .arg(jsonString(longest.what))
        .arg(kTurnGoalMs, 0, 'f', 0)
        .arg(overGoal == 0 ? QStringLiteral("true") : QStringLiteral("false"));
}

// Adds the count and keeps the costlier turn, so several probes can share one result; merging the
// same run twice would count its turns twice.
void StallProbe::mergeInto(LoopTurn &longest, int &overGoal) const
{
    overGoal += turnsOverGoal_;
    if (longestTurn_.cpuMs > longest.cpuMs)
        longest = longestTurn_;
}

namespace {

// A "Name:  value kB" field of a /proc file.
long procFileFieldKb(const QString &path, const QByteArray &field)
{
    QFile file(path);
    // An unreadable file and a missing field both give 0, so a process that has just ended adds
    // nothing to a sum.
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLong();
    return 0;
}

} // namespace

// Maps each process to its parent, then keeps those whose chain of parents leads to this one,
// itself included. RSS counts a shared page in full for every process that maps it, while PSS
// divides it among them, so the PSS sum is the one that does not count sharing twice.
ProcessTreeMemory processTreeMemory()
{
    // Parent of every process, from /proc/<pid>/stat (the field after the name's closing bracket).
    QHash<qint64, qint64> parent;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // The last bracket, because a process name may hold brackets and spaces itself. From "7 (a
        // b) S 3 ..." the split starts at the state, so fields[1] is the parent, 3.
        const qsizetype close = text.lastIndexOf(')');
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (fields.size() > 1)
            parent.insert(pid, fields[1].toLongLong());
    }
    const qint64 self = QCoreApplication::applicationPid();
    ProcessTreeMemory out;
    for (auto it = parent.cbegin(); it != parent.cend(); ++it) {
        qint64 p = it.key();
        int depth = 0;
        // Ends at this process, at the top of the tree or at a parent not in the map (0). The
        // entries are read one after another while processes come and go, so the limit of 64 steps
        // ends the walk even if they form a loop.
        while (p > 1 && p != self && depth++ < 64)
            p = parent.value(p, 0);
        if (p != self)
            continue;
        ++out.processes;
        out.rssMb += procFileFieldKb(QStringLiteral("/proc/%1/status").arg(it.key()), "VmRSS:") / 1024.0;
        const double pss = procFileFieldKb(QStringLiteral("/proc/%1/smaps_rollup").arg(it.key()), "Pss:") / 1024.0;
        out.pssMb += pss;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(it.key()));
        QString type = QStringLiteral("-");
        QString name;
        if (cmdline.open(QIODevice::ReadOnly)) {
            // Arguments are separated by null bytes. Chromium's helpers carry a --type= switch; a
            // process without one keeps "-".
            const QList<QByteArray> args = cmdline.readAll().split('\0');
            name = QFileInfo(QString::fromLocal8Bit(args.value(0))).fileName();
            for (const QByteArray &arg : args)
                if (arg.startsWith("--type="))
                    type = QString::fromLocal8Bit(arg.mid(7));
        }
        const double anonymous = procFileFieldKb(QStringLiteral("/proc/%1/smaps_rollup").arg(it.key()), "Anonymous:") / 1024.0;
        out.each.append(QStringLiteral("%1 %2 %3 (anonymous %4)").arg(name, type).arg(pss, 0, 'f', 1).arg(anonymous, 0, 'f', 1));
    }
    return out;
}

// Adds up the anonymous kilobytes of mappings by file name, all nameless ones under "[anon]", and
// lists the largest in MB. The count must not be negative.
QStringList largestAnonymousMappings(int count)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    QHash<QString, long> kb;
    if (smaps.open(QIODevice::ReadOnly)) {
        QString name;
        const QList<QByteArray> lines = smaps.readAll().split('\n');
        for (const QByteArray &line : lines) {
            if (line.isEmpty())
                continue;
            // Tells a mapping's fields from its heading: a field starts with a capital, as in
            // "Anonymous:  12 kB", a heading with a lowercase hexadecimal address range, which has
            // a hyphen.
            if (line.at(0) >= 'A' && line.at(0) <= 'Z' && line.contains(':') && !line.contains('-')) {
                if (line.startsWith("Anonymous:"))
                    kb[name] += line.mid(10).trimmed().split(' ').value(0).toLong();
                continue;
            }
            // A mapping's line: address, permissions, offset, device, inode, then its name.
            const QList<QByteArray> fields = line.simplified().split(' ');
            name = fields.size() > 5 ? QFileInfo(QString::fromLocal8Bit(fields[5])).fileName() : QStringLiteral("[anon]");
            if (name.isEmpty())
                name = QString::fromLocal8Bit(fields[5]);
        }
    }
    QList<std::pair<long, QString>> sorted;
    for (auto it = kb.cbegin(); it != kb.cend(); ++it)
        if (it.value() > 0)
            sorted.append({it.value(), it.key()});
    std::sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QStringList out;
    // QList::first(n) requires n to be within the size, hence the minimum.
    for (const auto &[size, name] : sorted.first(std::min<qsizetype>(count, sorted.size())))
        out.append(QStringLiteral("%1 %2").arg(name).arg(size / 1024.0, 0, 'f', 1));
    return out;
}

QString heapAccount()
{
    // Blocks that malloc mapped on their own (hblkhd) are not part of uordblks, so the total in
    // use below adds the two.
    const struct mallinfo2 heap = mallinfo2();
    // malloc_info names each arena as a <heap>; counting them is enough here.
    char *text = nullptr;
    size_t size = 0;
    int arenas = 0;
    // The stream's buffer is complete only once it is closed, and it is then the caller's to free.
    // Moving one character past each match keeps the search from finding it again.
    if (FILE *out = open_memstream(&text, &size)) {
        malloc_info(0, out);
        std::fclose(out);
        for (const char *at = text; (at = std::strstr(at, "<heap nr=")); ++at)
            ++arenas;
        std::free(text);
    }
    return QStringLiteral("C heap in use %1 MB (mapped alone %2), free in its arenas %3 MB, %4 arenas")
        .arg(double(heap.uordblks + heap.hblkhd) / 1048576.0, 0, 'f', 1)
        .arg(double(heap.hblkhd) / 1048576.0, 0, 'f', 1)
        .arg(double(heap.fordblks) / 1048576.0, 0, 'f', 1)
        .arg(arenas);
}
