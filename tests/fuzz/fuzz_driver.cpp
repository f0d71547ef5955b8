/*
 * Carries the parts of the fuzz loop that do not depend on the input type: options, file reading,
 * crash handler and watchdog. The run template in the header calls parseOptions, then prepare, and
 * brackets each check with beginCheck and endCheck. Between those two calls current points at the
 * input's bytes, and the crash handler, the watchdog and reportFailure all save them through
 * writeCurrent. This state sits at file scope because a signal handler is given nothing but the
 * signal number.
 */
#include "fuzz_driver.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fuzzdriver::detail {

namespace {

// One input; far above any sane check, only a hang gets here. TOLVI_FUZZ_HANG_SECONDS raises it
// for slow builds (the sanitizer's).
int hangSeconds()
{
    // Read once and kept. An unset, non-numeric or non-positive variable gives 60.
    static const int seconds = qEnvironmentVariableIntValue("TOLVI_FUZZ_HANG_SECONDS") > 0
                                   ? qEnvironmentVariableIntValue("TOLVI_FUZZ_HANG_SECONDS")
                                   : 60;
    return seconds;
}

// What the crash guard and the watchdog write out; set around each check.
std::atomic<const QByteArray *> current{nullptr};
std::atomic<long long> checksDone{0};
std::atomic<std::uint64_t> currentSeed{0};
// Fixed buffers, filled by prepare before the first check, so that the crash handler has no text
// to format and no memory to allocate.
char failurePath[256] = "fuzz-failure.bin";
char crashMessage[128] = "fuzz: crash; input written\n";
const char *programName = "fuzz";
std::atomic<bool> finished{false};
std::thread watchdog;

// Runs inside the signal handler too, when the heap may be damaged or locked, so it keeps to open,
// write and close. Buffered or allocating calls such as QFile or fprintf do not belong here.
// Without a current input it does nothing.
void writeCurrent()
{
    const QByteArray *input = current.load();
    if (!input)
        return;
    const int fd = ::open(failurePath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return;
    const char *data = input->constData();
    std::size_t left = std::size_t(input->size());
    while (left > 0) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped; an
        // error ends it and leaves a shorter file.
        const ssize_t n = ::write(fd, data, left);
        if (n <= 0)
            break;
        data += n;
        left -= std::size_t(n);
    }
    ::close(fd);
}

extern "C" void onCrash(int signal)
{
    writeCurrent();
    [[maybe_unused]] ssize_t ignored = ::write(2, crashMessage, std::strlen(crashMessage));
    // Follows the shell's convention, so signal 11 gives 139. _Exit skips destructors and exit
    // handlers, which could fail again in a broken process.
    std::_Exit(128 + signal);
}

void installCrashHandler()
{
    // Runaway recursion ends in SIGSEGV with no stack left for a handler, hence a separate one. It
    // is static because the system goes on using it after this function returns. An alternate
    // stack belongs to the calling thread, so prepare must run on the thread that does the checks.
    static std::vector<char> altStack(1 << 16);
    stack_t ss{};
    ss.ss_sp = altStack.data();
    ss.ss_size = altStack.size();
    sigaltstack(&ss, nullptr);
    struct sigaction sa{};
    sa.sa_handler = onCrash;
    sa.sa_flags = SA_ONSTACK;
    // SIGABRT brings in failed assertions and uncaught exceptions, which end in abort.
    for (int s : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL})
        sigaction(s, &sa, nullptr);
}

} // namespace

} // namespace fuzzdriver::detail

namespace fuzzdriver {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::vector<QByteArray> readFolder(const QString &dir)
{
    std::vector<QByteArray> out;
    const QDir folder(dir);
    // Sorted by name, because the order of the corpus decides which input a random index picks; a
    // seeded run would otherwise depend on the file system.
    for (const QString &name : folder.entryList(QDir::Files, QDir::Name))
        out.push_back(readFile(folder.filePath(name)));
    return out;
}

Target<QByteArray> bytesTarget(const char *name, const char *failureStem, const char *failureSuffix,
                               const QString &corpusDir)
{
    Target<QByteArray> target;
    target.name = name;
    target.failureStem = failureStem;
    target.failureSuffix = failureSuffix;
    target.corpusDir = corpusDir;
    target.seeds = readFolder;
    target.readReplay = readFile;
    target.bytes = [](const QByteArray &input) { return input; };
    target.size = [](const QByteArray &input) { return input.size(); };
    return target;
}

} // namespace fuzzdriver

namespace fuzzdriver::detail {

bool parseOptions(int argc, char **argv, const char *name, double defaultSeconds, const QString &corpusDir,
                  Options &options)
{
    options.seconds = defaultSeconds;
    bool secondsGiven = false;
    options.seed = std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    options.corpusDir = corpusDir;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == u"--seconds" && i + 1 < argc) {
            options.seconds = QString::fromLocal8Bit(argv[++i]).toDouble();
            secondsGiven = true;
        } else if (arg == u"--inputs" && i + 1 < argc) {
            options.inputs = QString::fromLocal8Bit(argv[++i]).toLongLong();
        } else if (arg == u"--seed" && i + 1 < argc) {
            options.seed = QString::fromLocal8Bit(argv[++i]).toULongLong();
            options.seedGiven = true;
        } else if (arg == u"--corpus" && i + 1 < argc && !corpusDir.isEmpty()) {
            // Accepted just for a target with a default folder; for others --corpus falls through
            // to the usage text.
            options.corpusDir = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == u"--replay") {
            // Takes all remaining arguments as files, so --replay must come last.
            while (i + 1 < argc)
                options.replay << QString::fromLocal8Bit(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--inputs N] [--seconds N] [--seed S]%s [--replay FILE...]\n", name,
                         corpusDir.isEmpty() ? "" : " [--corpus DIR]");
            return false;
        }
    }
    // With --inputs alone the default time is dropped, so that a slow machine still checks the
    // full number.
    if (options.inputs > 0 && !secondsGiven)
        options.seconds = 0;
    // A scale of 0.1 turns 500 inputs into 50. The result stays at 1 or more, because 0 would mean
    // no bound.
    if (const QByteArray scale = qgetenv("TOLVI_FUZZ_INPUT_SCALE"); !scale.isEmpty() && options.inputs > 0)
        options.inputs = std::max(1LL, static_cast<long long>(double(options.inputs) * scale.toDouble()));
    // Comes last, so the variable wins over --seconds, --inputs and the scale.
    if (const QByteArray env = qgetenv("TOLVI_FUZZ_SECONDS"); !env.isEmpty()) {
        options.seconds = env.toDouble();
        options.inputs = 0;
    }
    return true;
}

void prepare(const char *name, const char *failureStem, const char *failureSuffix, std::uint64_t seed)
{
    programName = name;
    std::snprintf(failurePath, sizeof failurePath, "%s-%llu%s", failureStem, static_cast<unsigned long long>(seed),
                  failureSuffix);
    std::snprintf(crashMessage, sizeof crashMessage, "%s: crash; input written\n", name);
    installCrashHandler();
}

void beginCheck(const QByteArray *bytes, std::uint64_t checkSeed)
{
    // The seed is stored before the pointer, so whoever sees the new input also sees its seed. The
    // bytes are not copied: the caller keeps them alive until endCheck.
    currentSeed.store(checkSeed);
    current.store(bytes);
}

void endCheck()
{
    current.store(nullptr);
    ++checksDone;
}

void reportFailure(const char *what)
{
    // Must come before endCheck, which clears current and would leave nothing to write.
    writeCurrent();
    std::fprintf(stderr, "%s: %s (input written to %s; replay with --seed %llu --replay)\n", programName, what,
                 failurePath, static_cast<unsigned long long>(currentSeed.load()));
}

// A hang is a failure too: the watchdog writes the input out and ends the run.
void startWatchdog()
{
    finished = false;
    watchdog = std::thread([] {
        long long seen = -1;
        int still = 0;
        while (!finished.load()) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const long long done = checksDone.load();
            // Counts the seconds in which no check finished while one was running; a finished
            // check, or a moment between checks, sets it back to 0.
            still = (done == seen && current.load()) ? still + 1 : 0;
            seen = done;
            if (still >= hangSeconds()) {
                writeCurrent();
                std::fprintf(stderr, "%s: one input ran for %d s (written to %s; replay with --seed %llu --replay)\n",
                             programName, hangSeconds(), failurePath, static_cast<unsigned long long>(currentSeed.load()));
                // The checking thread is stuck and cannot be joined, so the process ends here,
                // with a code apart from the 1 and 2 that run returns.
                std::_Exit(3);
            }
        }
    });
}

void stopWatchdog()
{
    finished = true;
    // Waits out the thread's current sleep, up to about a second. The join is required: destroying
    // a std::thread that is still joinable terminates the program.
    if (watchdog.joinable())
        watchdog.join();
}

} // namespace fuzzdriver::detail
