#pragma once
// What the benchmark programs share: the median of runs, reading a number option, and the probe
// that measures how long the event loop was busy.

#include <QElapsedTimer>
#include <QLocale>
#include <QString>
#include <QStringList>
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

// The number after option i (moved past), at least 0; fallback when it is missing.
int intArgument(int &i, int argc, char **argv, int fallback);

// A timer of 5 ms on the event loop: a gap between two of its ticks beyond the interval is time
// the loop was busy. Remembers the longest gap, what phase() said when it ended, and how many
// gaps went past the threshold (each also reported to onStall when given).
class StallProbe {
public:
    static constexpr int kTickMs = 5;

    explicit StallProbe(std::function<QString()> phase = {}, double thresholdMs = 100,
                        std::function<void(double ms, const QString &phase)> onStall = {});

    void start();
    // Counts the gap that is still open, then stops.
    void stop();
    double longestMs() const;
    const QString &longestPhase() const { return longestPhase_; }
    int overThreshold() const { return overThreshold_; }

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
};
