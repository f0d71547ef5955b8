#pragma once
// What the benchmark programs share: the median of runs, reading a number option, and the probe
// that measures how long the event loop was busy.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <functional>
#include <optional>
#include <vector>

// How long f took, in milliseconds.
template <typename F>
double timeMs(F f)
{
    QElapsedTimer timer;
    timer.start();
    f();
    return timer.nsecsElapsed() / 1e6;
}

// The middle value (the upper one of an even count); 0 for none.
double median(std::vector<double> values);

// The text with its first letter upper-cased by the rules of language (Turkish: "ile" gives
// "İle", "ışık" gives "Işık").
QString capitalized(const QString &text, const QLocale &language);

// A field of /proc/self/status ("VmRSS:", "VmHWM:", "Threads:"; with its colon) in the file's
// own unit (kB for sizes); nullopt when the file or the field is missing.
std::optional<long> procStatusField(const char *field);

// Starts the kernel's high-water mark of the resident set (VmHWM) afresh at the current size, so
// that the peak of one phase can be read apart from what came before it.
void resetPeakRss();

// The memory of this process and every process below it (the web engine's helpers): the sum of
// their resident sets (pages they share counted in each) and of their proportional sets (shared
// pages split between them), in MB, from /proc.
struct ProcessTreeMemory {
    double rssMb = 0;
    double pssMb = 0;
    int processes = 0;
    // Each process as "<name> <type> <PSS MB> (anonymous <MB>)", the engine's helpers by their --type.
    QStringList each;
};
ProcessTreeMemory processTreeMemory();

// Where this process's private memory lies: its anonymous pages summed by mapping (the C
// heap's main arena, the other arenas and the anonymous mappings as "[anon]", each library's
// written pages by its file name), the largest first, as "<name> <MB>"; and the C heap's own
// account: in use, free inside its arenas, and its arenas' count.
QStringList largestAnonymousMappings(int count);
QString heapAccount();

// Drops a store's files (the database, its -wal and -shm) from the file cache, after writing
// out what is dirty of them, so that the next read of the store comes from the disk; any user
// may do this for files they can read (posix_fadvise DONTNEED), for no one else's files.
void dropStoreFromCache(const QString &path);

// The number after option i (moved past), at least 0; fallback when it is missing.
int intArgument(int &i, int argc, char **argv, int fallback);

// User and system CPU time of this process (RUSAGE_SELF) or of its waited-for children
// (RUSAGE_CHILDREN), in seconds.
double cpuSeconds(int who);

// The machine's load average over the last minute (0 when unknown).
double loadAverage();

// The calling thread's own CPU time (CLOCK_THREAD_CPUTIME_ID), in nanoseconds: unlike the wall
// clock, the machine's load does not move it.
qint64 threadCpuNs();

// A line's goal and whether its figure meets it, as JSON fields (no braces, no commas around):
// "goal_<unit>":goal,"ok":true|false, the figure at most the goal (atLeast: at least it). A goal
// of 0 or less marks a line without a goal of its own (a reference, an old way shown beside the
// new, a part of a figure whose goal another line carries): "goal":null,"ok":null.
enum class GoalKind { atMost, atLeast };
QString goalFields(const char *unit, double figure, double goal, GoalKind kind = GoalKind::atMost);
inline QString noGoalFields() { return goalFields("", 0, 0); }

// A text as a JSON string, quoted.
QString jsonString(const QString &text);

// One turn of the window thread's event loop: from one return of the loop to its dispatcher to
// the next (every event, timer and socket handled in between, and work a benchmark drives by
// hand between two turns).
struct LoopTurn {
    double cpuMs = 0;  // the window thread's own CPU time in the turn
    double wallMs = 0; // from the turn's first traced event to its end (0 without a TracingApplication)
    QString what;      // its costliest events ("Class[name] Type 12.3 ms") and the probe's phase
};

// The events a benchmark's application delivers on the window thread, the outermost of each
// nest only, each with the thread's CPU time it took: what the probes name as having run in a
// turn. A program that wants them creates its application as TracingApplication<QApplication>
// (or <QCoreApplication>); without it the turns are still measured, unnamed.
namespace turn_trace {
// The receiver as it was before its event (an event may delete it: DeferredDelete).
void delivered(const char *className, const QString &objectName, QEvent::Type type, qint64 cpuNs, qint64 startWallNs);
qint64 wallNs();
} // namespace turn_trace

template <class Base>
class TracingApplication : public Base {
public:
    using Base::Base;

    bool notify(QObject *receiver, QEvent *event) override
    {
        static thread_local int depth = 0;
        if (depth > 0 || QThread::currentThread() != this->thread())
            return Base::notify(receiver, event);
        const QEvent::Type type = event->type();
        const char *className = receiver->metaObject()->className();
        const QString objectName = receiver->objectName();
        const qint64 startWall = turn_trace::wallNs();
        const qint64 startCpu = threadCpuNs();
        struct Nest {
            int &depth;
            ~Nest() { --depth; }
        } nest{++depth};
        const bool handled = Base::notify(receiver, event);
        turn_trace::delivered(className, objectName, type, threadCpuNs() - startCpu, startWall);
        return handled;
    }
};

// A timer of 5 ms on the event loop: a gap between two of its ticks beyond the interval is time
// the loop was busy (the wall-clock stall). Remembers the longest gap, what phase() said when it
// ended, and how many gaps went past the threshold (each also reported to onStall when given).
// Meanwhile it measures every turn of the loop by the window thread's own CPU time: the longest
// turn and what ran in it, and how many turns took more than kTurnGoalMs of CPU. The wall figure
// follows the machine's load; the CPU figure is the program's alone.
class StallProbe {
public:
    static constexpr int kTickMs = 5;
    static constexpr double kTurnGoalMs = 16;

    explicit StallProbe(std::function<QString()> phase = {}, double thresholdMs = 100,
                        std::function<void(double ms, const QString &phase)> onStall = {});
    ~StallProbe();
    StallProbe(const StallProbe &) = delete;
    StallProbe &operator=(const StallProbe &) = delete;

    // Every turn over kTurnGoalMs of CPU, with what ran in it, to standard error (--trace).
    static void traceTurns(bool on);

    void start();
    // Counts the gap that is still open, then stops.
    void stop();
    double longestMs() const;
    const QString &longestPhase() const { return longestPhase_; }
    int overThreshold() const { return overThreshold_; }
    const LoopTurn &longestTurn() const { return longestTurn_; }
    int turnsOverGoal() const { return turnsOverGoal_; }
    // The turn figures as JSON fields (no braces, a trailing comma): "max_turn_cpu_ms",
    // "max_turn_wall_ms", "turns_over_16ms_cpu", "max_turn_what", "turn_goal_ms", "turn_ok".
    QString turnFields() const;
    // The same for figures gathered from several probes.
    static QString turnFields(const LoopTurn &longest, int overGoal);
    // The longer of two turns by CPU, and the count over the goal added up.
    void mergeInto(LoopTurn &longest, int &overGoal) const;

    // Called by the turn meter at the end of every turn while started.
    void turnEnded(double cpuMs, double wallMs, const std::function<QString()> &events);

private:
    void tick();

    std::function<QString()> phase_;
    double thresholdMs_;
    std::function<void(double, const QString &)> onStall_;
    QTimer timer_;
    QElapsedTimer since_;
    qint64 longestNs_ = 0;
    int overThreshold_ = 0;
    QString longestPhase_;
    bool started_ = false;
    LoopTurn longestTurn_;
    int turnsOverGoal_ = 0;
};
