#include "fuzz_driver.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <string>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fuzzdriver::detail {

namespace {

constexpr int kHangSeconds = 60; // one input; far above any sane check, only a hang gets here

// What the crash guard and the watchdog write out; set around each check.
std::atomic<const QByteArray *> current{nullptr};
std::atomic<long long> checksDone{0};
std::atomic<std::uint64_t> currentSeed{0};
char failurePath[256] = "fuzz-failure.bin";
char crashMessage[128] = "fuzz: crash; input written\n";
const char *programName = "fuzz";
std::atomic<bool> finished{false};
std::thread watchdog;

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
    std::_Exit(128 + signal);
}

// Exit codes of a contained check's child.
constexpr int kChildFailed = 90;      // the check threw; its message is on the pipe
constexpr int kChildGumboAbort = 91;  // SIGABRT with libgumbo on the stack
std::atomic<long long> gumboAborts{0};

// Whether a frame of the current stack lies in libgumbo (the child's abort handler; backtrace
// and dladdr are not async-signal-safe, but the child ends right after either way).
bool abortedInGumbo()
{
    void *frames[128];
    const int n = backtrace(frames, 128);
    for (int i = 0; i < n; ++i) {
        Dl_info info{};
        if (dladdr(frames[i], &info) && info.dli_fname && std::strstr(info.dli_fname, "libgumbo"))
            return true;
    }
    return false;
}

extern "C" void onChildAbort(int)
{
    std::_Exit(abortedInGumbo() ? kChildGumboAbort : 128 + SIGABRT);
}

void installCrashHandler()
{
    static std::vector<char> altStack(1 << 16);
    stack_t ss{};
    ss.ss_sp = altStack.data();
    ss.ss_size = altStack.size();
    sigaltstack(&ss, nullptr);
    struct sigaction sa{};
    sa.sa_handler = onCrash;
    sa.sa_flags = SA_ONSTACK;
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
    options.seed = std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    options.corpusDir = corpusDir;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == u"--seconds" && i + 1 < argc) {
            options.seconds = QString::fromLocal8Bit(argv[++i]).toDouble();
        } else if (arg == u"--seed" && i + 1 < argc) {
            options.seed = QString::fromLocal8Bit(argv[++i]).toULongLong();
            options.seedGiven = true;
        } else if (arg == u"--corpus" && i + 1 < argc && !corpusDir.isEmpty()) {
            options.corpusDir = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == u"--replay") {
            while (i + 1 < argc)
                options.replay << QString::fromLocal8Bit(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--seconds N] [--seed S]%s [--replay FILE...]\n", name,
                         corpusDir.isEmpty() ? "" : " [--corpus DIR]");
            return false;
        }
    }
    if (const QByteArray env = qgetenv("TOLVI_FUZZ_SECONDS"); !env.isEmpty())
        options.seconds = env.toDouble();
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
    writeCurrent();
    std::fprintf(stderr, "%s: %s (input written to %s; replay with --seed %llu --replay)\n", programName, what,
                 failurePath, static_cast<unsigned long long>(currentSeed.load()));
}

// A hang is a failure too: the watchdog writes the input out and ends the run.
bool runContained(const std::function<void()> &check)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        reportFailure("pipe failed");
        return false;
    }
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        reportFailure("fork failed");
        return false;
    }
    if (child == 0) {
        // The child's messages (gumbo's assertion, a sanitizer report) come through the pipe and
        // are shown only when they tell of a failure.
        ::close(pipeFds[0]);
        dup2(pipeFds[1], 2);
        ::close(pipeFds[1]);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        struct sigaction sa{};
        sa.sa_handler = onChildAbort;
        sigaction(SIGABRT, &sa, nullptr);
        signal(SIGSEGV, SIG_DFL);
        signal(SIGBUS, SIG_DFL);
        try {
            check();
        } catch (const std::exception &e) {
            const std::string what = e.what();
            [[maybe_unused]] ssize_t ignored = ::write(2, what.data(), what.size());
            std::_Exit(kChildFailed);
        }
        std::_Exit(0);
    }
    ::close(pipeFds[1]);
    std::string message;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, std::size_t(n));
    ::close(pipeFds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    if (WIFEXITED(status) && WEXITSTATUS(status) == kChildGumboAbort) {
        ++gumboAborts;
        return true;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kChildFailed) {
        reportFailure(message.c_str());
        return false;
    }
    std::fwrite(message.data(), 1, message.size(), stderr);
    char what[96];
    if (WIFSIGNALED(status))
        std::snprintf(what, sizeof what, "the check ended on signal %d", WTERMSIG(status));
    else
        std::snprintf(what, sizeof what, "the check ended with status %d (a sanitizer report above?)", WEXITSTATUS(status));
    reportFailure(what);
    return false;
}

long long containedAborts()
{
    return gumboAborts.load();
}

void startWatchdog()
{
    finished = false;
    watchdog = std::thread([] {
        long long seen = -1;
        int still = 0;
        while (!finished.load()) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const long long done = checksDone.load();
            still = (done == seen && current.load()) ? still + 1 : 0;
            seen = done;
            if (still >= kHangSeconds) {
                writeCurrent();
                std::fprintf(stderr, "%s: one input ran for %d s (written to %s; replay with --seed %llu --replay)\n",
                             programName, kHangSeconds, failurePath, static_cast<unsigned long long>(currentSeed.load()));
                std::_Exit(3);
            }
        }
    });
}

void stopWatchdog()
{
    finished = true;
    if (watchdog.joinable())
        watchdog.join();
}

} // namespace fuzzdriver::detail
