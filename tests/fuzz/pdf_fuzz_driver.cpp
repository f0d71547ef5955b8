// Mutation fuzzer for the PDF text reader, built with the project's own compiler so that it runs
// in CI. It starts from generated seed PDFs (and any files in corpus/pdf), mutates them the way
// broken and hostile files look (keywords spliced in, streams re-compressed, cut, repeated) and
// runs every input through pdffuzz::checkInput.
//
//   pdf_fuzz [--seconds N] [--seed S] [--corpus DIR] [--replay FILE...]
//
// TOLVI_FUZZ_SECONDS overrides --seconds. A failing or crashing input is written to
// pdf-fuzz-failure-<seed>.pdf in the working folder; --replay FILE runs it again.

#include "pdf_fuzz_checks.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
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

constexpr qsizetype kMaxLength = 4 << 20;
constexpr int kHangSeconds = 60; // one input; far above any sane read, only a hang gets here

std::atomic<const QByteArray *> current{nullptr};
char failurePath[256] = "pdf-fuzz-failure.pdf";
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
    const char message[] = "pdf_fuzz: crash; input written\n";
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
        "stream\n", "stream\r\n", "\nendstream", "endstream", " 0 obj\n", "obj", "endobj", "<<", ">>",
        "/Filter /FlateDecode", "/Filter/DCTDecode", "/Filter [/FlateDecode /LZWDecode]", "/Subtype /Image",
        "/Subtype/Image", "BT ", " ET", "ET", "Tj", "TJ", "T*", "Td", "TD", " '", " \"", "(", ")", "\\", "\\(",
        "\\)", "\\101", "\\\r", "\\\n", "\\\r\n", "<", ">", "<0041>", "<00>", "<D83D>", "<DE00>", "<10FFFF>",
        "<FFFFFFFFFFFFFFFFFFFF>", "[", "]", "beginbfchar", "endbfchar", "beginbfrange", "endbfrange",
        "<0000> <FFFF> <0041>", "<0000> <1388> <0000>", "<01> <03> [<0041> <0042>]", "<0020> <0020> <D835DC00>",
        " ", "\n", "\r", QByteArray(1, '\0'), "\xff", "%", "0 -12 ", "/F1 12 Tf",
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
            switch (pick(9)) {
            case 0:
            case 1:
                s.insert(at, tokens()[std::size_t(pick(int(tokens().size())))]);
                break;
            case 2:
                s.remove(at, 1 + pick(64));
                break;
            case 3: { // a chunk repeated: long runs, many streams, many map entries
                const QByteArray chunk = s.mid(at, 1 + pick(48));
                const int times = pick(30) == 0 ? 1000 + pick(30000) : 1 + pick(20);
                if (!chunk.isEmpty() && chunk.size() * times < kMaxLength)
                    s.insert(at, chunk.repeated(times));
                break;
            }
            case 4: { // splice from another input
                const QByteArray &other = corpus[std::size_t(pick(int(corpus.size())))];
                s.insert(at, other.mid(pick(int(other.size()) + 1), pick(512)));
                break;
            }
            case 5: // one byte changed
                if (!s.isEmpty())
                    s[qMin(at, s.size() - 1)] = char(pick(256));
                break;
            case 6: { // a piece of the input as a compressed stream, so the mutations reach inside
                const QByteArray piece = s.mid(at, 1 + pick(4096));
                QByteArray packed = qCompress(piece).mid(4);
                if (pick(3) == 0) { // raw deflate: no zlib header, no checksum
                    const QByteArray raw = packed.mid(2);
                    packed = raw.chopped(qMin<qsizetype>(4, raw.size()));
                }
                if (pick(5) == 0)
                    packed.truncate(pick(int(packed.size()) + 1));
                s.insert(at, "9 0 obj\n<< /Filter /FlateDecode >>\nstream\n" + packed + "\nendstream\nendobj\n");
                break;
            }
            case 7:
                s.truncate(at);
                break;
            default: { // a bomb: much text, or much nothing, in little space
                const QByteArray unit = pick(2) ? QByteArray("(x) Tj ") : QByteArray(" ");
                const QByteArray bomb = qCompress(unit.repeated(pick(4) == 0 ? 1'000'000 : 1000 + pick(100000))).mid(4);
                s.insert(at, "8 0 obj\n<< /Filter /FlateDecode >>\nstream\nBT " + bomb + "\nendstream\n");
                break;
            }
            }
            if (s.size() > kMaxLength)
                s.truncate(kMaxLength);
        }
        return s;
    }

private:
    std::mt19937_64 rng_;
};

QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

bool runOne(const QByteArray &input)
{
    current.store(&input);
    try {
        pdffuzz::checkInput(input);
    } catch (const std::exception &e) {
        writeCurrent();
        std::fprintf(stderr, "pdf_fuzz: %s (input written to %s; replay with --replay)\n", e.what(), failurePath);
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
    QString corpusDir = QStringLiteral(TOLVI_FUZZ_CORPUS) + QStringLiteral("/pdf");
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
            std::fprintf(stderr, "usage: pdf_fuzz [--seconds N] [--seed S] [--corpus DIR] [--replay FILE...]\n");
            return 2;
        }
    }
    if (const QByteArray env = qgetenv("TOLVI_FUZZ_SECONDS"); !env.isEmpty())
        seconds = env.toDouble();
    std::snprintf(failurePath, sizeof failurePath, "pdf-fuzz-failure-%llu.pdf", static_cast<unsigned long long>(seed));
    installCrashHandler();

    if (!replay.isEmpty()) {
        bool ok = true;
        for (const QString &path : replay)
            ok = runOne(readFile(path)) && ok;
        return ok ? 0 : 1;
    }

    std::vector<QByteArray> corpus;
    for (const QByteArray &s : pdffuzz::seeds())
        corpus.push_back(s);
    const QDir dir(corpusDir);
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name))
        corpus.push_back(readFile(dir.filePath(name)));
    std::printf("pdf_fuzz: seed %llu, %zu corpus inputs, %.0f s\n", static_cast<unsigned long long>(seed), corpus.size(),
                seconds);
    std::fflush(stdout);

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
                std::fprintf(stderr, "pdf_fuzz: one input ran for %d s (written to %s)\n", kHangSeconds, failurePath);
                std::_Exit(3);
            }
        }
    });

    bool ok = true;
    for (const QByteArray &input : corpus)
        ok = ok && runOne(input);
    Mutator mutator(seed);
    std::vector<QByteArray> pool = corpus;
    QElapsedTimer timer;
    timer.start();
    long long runs = 0;
    while (ok && timer.elapsed() < qint64(seconds * 1000)) {
        const QByteArray &base = pool[std::size_t(mutator.pick(int(pool.size())))];
        QByteArray input = mutator.mutate(base, corpus);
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
    std::printf("pdf_fuzz: %lld mutated inputs checked%s\n", runs, ok ? "" : ", failure found");
    return ok ? 0 : 1;
}
