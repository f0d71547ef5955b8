// Mutation fuzzer for the IMAP response reader and parser, built with the project's own compiler
// so that it runs in CI. It starts from the seed corpus of server answers, mutates them the way
// a hostile or broken server would (literal announcements, nesting by the thousand, cut lines,
// NUL and 8-bit bytes) and runs every input through imapfuzz::checkInput.
//
//   imap_fuzz [--seconds N] [--seed S] [--corpus DIR] [--replay FILE...]
//
// TOLVI_FUZZ_SECONDS overrides --seconds. A failing or crashing input is written to
// imap-fuzz-failure-<seed>.bin in the working folder; --replay FILE runs it again.

#include "imap_fuzz_checks.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr qsizetype kMaxLength = 1 << 20;
constexpr int kHangSeconds = 60; // one input; far above any sane parse, only a hang gets here

std::atomic<const QByteArray *> current{nullptr};
char failurePath[256] = "imap-fuzz-failure.bin";
std::atomic<long long> checksDone{0};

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
    const char message[] = "imap_fuzz: crash; input written\n";
    [[maybe_unused]] ssize_t ignored = ::write(2, message, sizeof message - 1);
    std::_Exit(128 + signal);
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

const std::vector<QByteArray> &tokens()
{
    static const std::vector<QByteArray> all = {
        "(", ")", "((", "))", "\"", "\\", " ", "\r\n", "\n", "\r", "NIL", "nil", "[", "]", "{", "}", "+",
        "{0}\r\n", "{1}\r\n", "{5}\r\n", "{12+}\r\n", "~{3}\r\n", "{99999999999999}\r\n", "{4294967296}\r\n",
        "* ", "+ ", "A1 OK ", "A1 NO ", "* BYE ", "* OK [", "CAPABILITY ", "UIDVALIDITY ", "* 3 EXISTS\r\n",
        "* 1 FETCH (", "UID ", "FLAGS (\\Seen)", "RFC822.SIZE ", "BODYSTRUCTURE (", "BODY (", "BODY[", "BODY[]",
        "BODY[HEADER.FIELDS (FROM)]", "<0>", "ENVELOPE (", "INTERNALDATE ", "* LIST (", "\"/\" ", "\"message\" \"rfc822\" ",
        "\"text\" \"plain\" ", "(\"charset\" \"utf-8\") ", "(\"attachment\" (\"filename*0*\" \"utf-8''%C5%9F\")) ",
        "=?utf-8?B?xZ8=?=", "=?iso-8859-9?Q?=DE?=", "&", "&-", "&AV8-", "&2D3eAA-", "&AV8", QByteArray(1, '\0'),
        "\xff", "\xc5\x9f", "12345", "-1", "4294967295",
    };
    return all;
}

class Mutator {
public:
    explicit Mutator(std::uint64_t seed) : rng_(seed) {}
    int pick(int n) { return n <= 0 ? 0 : int(rng_() % unsigned(n)); }

    QByteArray mutate(QByteArray s, const std::vector<QByteArray> &corpus)
    {
        const int steps = 1 + pick(6);
        for (int i = 0; i < steps; ++i) {
            const qsizetype at = s.isEmpty() ? 0 : pick(int(s.size()) + 1);
            switch (pick(7)) {
            case 0:
            case 1:
                s.insert(at, tokens()[std::size_t(pick(int(tokens().size())))]);
                break;
            case 2:
                s.remove(at, 1 + pick(32));
                break;
            case 3: { // a chunk repeated: nesting and long runs
                const QByteArray chunk = s.mid(at, 1 + pick(16));
                const int times = pick(20) == 0 ? 1000 + pick(30000) : 1 + pick(20);
                if (!chunk.isEmpty() && chunk.size() * times < kMaxLength)
                    s.insert(at, chunk.repeated(times));
                break;
            }
            case 4: { // splice from another input
                const QByteArray &other = corpus[std::size_t(pick(int(corpus.size())))];
                s.insert(at, other.mid(pick(int(other.size()) + 1), pick(256)));
                break;
            }
            case 5: // one byte changed
                if (!s.isEmpty() && at < s.size())
                    s[at] = char(pick(256));
                break;
            default: // a digit run changed: literal sizes and numbers
                if (!s.isEmpty() && at < s.size())
                    s.insert(at, QByteArray::number(pick(2) ? pick(100) : qint64(rng_() % 100000000000ULL)));
                break;
            }
        }
        if (s.size() > kMaxLength)
            s.truncate(kMaxLength);
        return s;
    }

private:
    std::mt19937_64 rng_;
};

QByteArray readInput(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool runOne(const QByteArray &input)
{
    current.store(&input);
    try {
        imapfuzz::checkInput(input);
    } catch (const std::exception &e) {
        writeCurrent();
        std::fprintf(stderr, "imap_fuzz: %s (input written to %s; replay with --replay)\n", e.what(), failurePath);
        current.store(nullptr);
        return false;
    }
    current.store(nullptr);
    ++checksDone;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    double seconds = 15;
    std::uint64_t seed = std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    QString corpusDir = QStringLiteral(TOLVI_FUZZ_CORPUS);
    QStringList replay;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == u"--seconds" && i + 1 < argc) {
            seconds = QString::fromLocal8Bit(argv[++i]).toDouble();
        } else if (arg == u"--seed" && i + 1 < argc) {
            seed = QString::fromLocal8Bit(argv[++i]).toULongLong();
        } else if (arg == u"--corpus" && i + 1 < argc) {
            corpusDir = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == u"--replay") {
            while (i + 1 < argc)
                replay << QString::fromLocal8Bit(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: imap_fuzz [--seconds N] [--seed S] [--corpus DIR] [--replay FILE...]\n");
            return 2;
        }
    }
    if (const QByteArray env = qgetenv("TOLVI_FUZZ_SECONDS"); !env.isEmpty())
        seconds = env.toDouble();
    std::snprintf(failurePath, sizeof failurePath, "imap-fuzz-failure-%llu.bin", static_cast<unsigned long long>(seed));
    installCrashHandler();

    if (!replay.isEmpty()) {
        bool ok = true;
        for (const QString &path : replay)
            ok = runOne(readInput(path)) && ok;
        return ok ? 0 : 1;
    }

    std::vector<QByteArray> corpus;
    const QDir dir(corpusDir);
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name))
        corpus.push_back(readInput(dir.filePath(name)));
    if (corpus.empty()) {
        std::fprintf(stderr, "imap_fuzz: empty corpus %s\n", qPrintable(corpusDir));
        return 2;
    }
    std::printf("imap_fuzz: seed %llu, %zu corpus files, %.0f s\n", static_cast<unsigned long long>(seed), corpus.size(),
                seconds);
    std::fflush(stdout);

    // A hang is a failure too: the watchdog writes the input out and ends the run.
    std::atomic<bool> finished{false};
    std::thread watchdog([&finished] {
        long long seen = -1;
        int still = 0;
        while (!finished.load()) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const long long done = checksDone.load();
            still = (done == seen && current.load()) ? still + 1 : 0;
            seen = done;
            if (still >= kHangSeconds) {
                writeCurrent();
                std::fprintf(stderr, "imap_fuzz: one input ran for %d s (written to %s)\n", kHangSeconds, failurePath);
                std::_Exit(3);
            }
        }
    });

    bool ok = true;
    for (const QByteArray &input : corpus)
        if (!runOne(input)) {
            ok = false;
            break;
        }
    Mutator mutator(seed);
    std::vector<QByteArray> pool = corpus;
    QElapsedTimer timer;
    timer.start();
    long long runs = 0;
    while (ok && timer.elapsed() < qint64(seconds * 1000)) {
        QByteArray input = mutator.mutate(pool[std::size_t(mutator.pick(int(pool.size())))], corpus);
        if (!runOne(input)) {
            ok = false;
            break;
        }
        ++runs;
        if (input.size() > 64 * 1024)
            continue;
        if (pool.size() < corpus.size() + 64)
            pool.push_back(std::move(input));
        else if (mutator.pick(4) == 0)
            pool[corpus.size() + std::size_t(mutator.pick(64))] = std::move(input);
    }
    finished = true;
    watchdog.join();
    std::printf("imap_fuzz: %lld mutated inputs checked%s\n", runs, ok ? "" : ", failure found");
    return ok ? 0 : 1;
}
