#pragma once
// The loop shared by the bounded mutation fuzzers that CTest runs: command line, crash guard,
// hang watchdog, the seed corpus, a small pool of mutated inputs to mutate further, and the
// failing input written out for replay. Each fuzzer supplies its inputs, checks and mutations.
//
//   <name> [--inputs N] [--seconds N] [--seed S] [--corpus DIR] [--replay FILE...]
//
// A run stops after N mutated inputs (--inputs), after N seconds (--seconds), at whichever comes
// first when both are given, or after the fuzzer's default time when neither is. CTest bounds its
// runs by inputs, so that a seeded run checks the same inputs on every machine.
// TOLVI_FUZZ_SECONDS=N runs by time alone (longer runs by hand); TOLVI_FUZZ_INPUT_SCALE=F scales
// the number of inputs (the sanitizer build, which checks far fewer per second).
//
// A failing, crashing or hanging input is written to <failure stem>-<seed><suffix> in the working
// folder; --seed S --replay FILE runs it again.

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <optional>
#include <random>
#include <vector>

namespace fuzzdriver {

// The fuzzer's random source: one seeded sequence for the whole run.
class Random {
public:
    explicit Random(std::uint64_t seed) : rng_(seed) {}
    int pick(int n) { return n <= 0 ? 0 : int(rng_() % unsigned(n)); }
    std::uint64_t next() { return rng_(); }

private:
    std::mt19937_64 rng_;
};

template <typename Input>
struct Target {
    const char *name;          // "imap_fuzz", for messages
    const char *failureStem;   // "imap-fuzz-failure"
    const char *failureSuffix; // ".bin"
    double defaultSeconds = 15;
    QString corpusDir;         // the default of --corpus; '' : the fuzzer reads no folder
    // The seed inputs (from the folder, built in, or both); an empty list ends the run.
    std::function<std::vector<Input>(const QString &corpusDir)> seeds;
    std::function<Input(const QString &path)> readReplay;
    // What the failure file holds, readable again by readReplay.
    std::function<QByteArray(const Input &)> bytes;
    // Throws std::exception on a fault; checkSeed drives any randomness of the checks.
    std::function<void(const Input &, std::uint64_t checkSeed)> check;
    // A mutation of base; none skips the round.
    std::function<std::optional<Input>(Random &, const Input &base, const std::vector<Input> &corpus,
                                       const std::vector<Input> &pool)>
        mutate;
    // Mutated inputs above kPoolMaxSize are not kept for further mutation.
    std::function<qsizetype(const Input &)> size;
    // Optional: what the checks counted without failing, printed at the end of a run.
    std::function<QString()> summary;
};

// A file's bytes; empty when it cannot be read.
QByteArray readFile(const QString &path);
// The files of a folder, by name.
std::vector<QByteArray> readFolder(const QString &dir);

template <typename Input>
struct Target;

// A target whose inputs are plain bytes, read from the corpus folder and replayed as they are;
// the caller adds check and mutate (and may add built-in seeds).
Target<QByteArray> bytesTarget(const char *name, const char *failureStem, const char *failureSuffix,
                               const QString &corpusDir);

inline constexpr qsizetype kPoolMaxSize = 64 * 1024;
inline constexpr std::size_t kPoolExtra = 64;

namespace detail {

struct Options {
    double seconds = 15;     // 0: no time bound
    long long inputs = 0;    // 0: no bound on the number of inputs
    std::uint64_t seed = 0;
    bool seedGiven = false;
    QString corpusDir;
    QStringList replay;
};

// Parses the command line; false after printing the usage.
bool parseOptions(int argc, char **argv, const char *name, double defaultSeconds, const QString &corpusDir,
                  Options &options);
// Sets the failure file's name and installs the crash guard.
void prepare(const char *name, const char *failureStem, const char *failureSuffix, std::uint64_t seed);
// The input being checked (its failure-file bytes), for the crash guard and the watchdog.
void beginCheck(const QByteArray *bytes, std::uint64_t checkSeed);
void endCheck();
// Writes the current input out and reports the fault.
void reportFailure(const char *what);
void startWatchdog();
void stopWatchdog();

} // namespace detail

template <typename Input>
bool runOne(const Target<Input> &target, const Input &input, std::uint64_t checkSeed)
{
    const QByteArray bytes = target.bytes(input);
    detail::beginCheck(&bytes, checkSeed);
    try {
        target.check(input, checkSeed);
    } catch (const std::exception &e) {
        detail::reportFailure(e.what());
        detail::endCheck();
        return false;
    }
    detail::endCheck();
    return true;
}

template <typename Input>
int run(int argc, char **argv, const Target<Input> &target)
{
    detail::Options options;
    if (!detail::parseOptions(argc, argv, target.name, target.defaultSeconds, target.corpusDir, options))
        return 2;
    detail::prepare(target.name, target.failureStem, target.failureSuffix, options.seed);

    if (!options.replay.isEmpty()) {
        bool ok = true;
        for (const QString &path : options.replay)
            ok = runOne(target, target.readReplay(path), options.seedGiven ? options.seed : 1) && ok;
        return ok ? 0 : 1;
    }

    const std::vector<Input> corpus = target.seeds(options.corpusDir);
    if (corpus.empty()) {
        std::fprintf(stderr, "%s: empty corpus %s\n", target.name, qPrintable(options.corpusDir));
        return 2;
    }
    std::printf("%s: seed %llu, %zu corpus inputs", target.name, static_cast<unsigned long long>(options.seed),
                corpus.size());
    if (options.inputs > 0)
        std::printf(", %lld mutated inputs", options.inputs);
    if (options.seconds > 0)
        std::printf(", %.0f s", options.seconds);
    std::printf("\n");
    std::fflush(stdout);

    detail::startWatchdog();
    bool ok = true;
    for (const Input &input : corpus)
        ok = ok && runOne(target, input, options.seed);
    Random random(options.seed);
    std::vector<Input> pool = corpus;
    QElapsedTimer timer;
    timer.start();
    auto more = [&](long long runs) {
        if (options.inputs > 0 && runs >= options.inputs)
            return false;
        return options.seconds <= 0 || timer.elapsed() < qint64(options.seconds * 1000);
    };
    long long runs = 0;
    while (ok && more(runs)) {
        const Input &base = pool[std::size_t(random.pick(int(pool.size())))];
        std::optional<Input> input = target.mutate(random, base, corpus, pool);
        if (!input)
            continue;
        ok = runOne(target, *input, random.next());
        ++runs;
        // Keep a few small mutated inputs to mutate further (the big ones come back by mutation
        // anyway); the corpus stays.
        if (target.size(*input) > kPoolMaxSize)
            continue;
        if (pool.size() < corpus.size() + kPoolExtra)
            pool.push_back(std::move(*input));
        else if (random.pick(4) == 0)
            pool[corpus.size() + std::size_t(random.pick(int(kPoolExtra)))] = std::move(*input);
    }
    detail::stopWatchdog();
    std::printf("%s: %lld mutated inputs checked%s", target.name, runs, ok ? "" : ", failure found");
    if (target.summary)
        std::printf(", %s", qPrintable(target.summary()));
    std::printf("\n");
    return ok ? 0 : 1;
}

} // namespace fuzzdriver
