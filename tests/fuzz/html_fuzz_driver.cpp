// Mutation fuzzer for the HTML layer and the mail text functions, built with the project's own
// compiler so that it runs in CI. It starts from the seed corpus, mutates inputs the way
// hostile mail does (splices, tags, nesting by the thousand, NUL, lone surrogates) and runs
// every input through htmlfuzz::checkInput.
//
//   html_fuzz [--seconds N] [--seed S] [--corpus DIR] [--replay FILE...]
//
// TOLVI_FUZZ_SECONDS overrides --seconds (for long runs by hand). A failing or crashing input
// is written to html-fuzz-failure-<seed>.utf16 (raw UTF-16, so lone surrogates survive) in
// the working folder with the seed of its checks; --seed S --replay FILE runs it again (plain
// UTF-8 .html files too).

#include "html_fuzz_checks.h"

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

constexpr qsizetype kMaxLength = 1 << 20;
constexpr int kHangSeconds = 60; // one input; far above any sane parse, only a hang gets here

// What the crash handler and the watchdog write out. Set before each check.
std::atomic<const QString *> current{nullptr};
char failurePath[256] = "html-fuzz-failure.utf16";
std::atomic<long long> checksDone{0};
std::atomic<std::uint64_t> checkSeed{0};

void writeCurrent()
{
    const QString *input = current.load();
    if (!input)
        return;
    const int fd = ::open(failurePath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return;
    const char *data = reinterpret_cast<const char *>(input->utf16());
    std::size_t left = std::size_t(input->size()) * 2;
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
    const char message[] = "html_fuzz: crash; input written\n";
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

const QStringList &tokens()
{
    static const QStringList all = {
        QStringLiteral("<table>"), QStringLiteral("<td>"), QStringLiteral("<tr>"), QStringLiteral("<table><td><p>"),
        QStringLiteral("<p>"), QStringLiteral("</p>"), QStringLiteral("<b>"), QStringLiteral("</b>"),
        QStringLiteral("<i>"), QStringLiteral("</i>"), QStringLiteral("<a href=\"http://x.y/z\">"), QStringLiteral("</a>"),
        QStringLiteral("<div class=a>"), QStringLiteral("</div>"), QStringLiteral("<li>"), QStringLiteral("<ul>"),
        QStringLiteral("<!--"), QStringLiteral("-->"), QStringLiteral("</"), QStringLiteral("<"), QStringLiteral(">"),
        QStringLiteral("<svg>"), QStringLiteral("<math>"), QStringLiteral("<foreignObject>"), QStringLiteral("<mi>"),
        QStringLiteral("<style>"), QStringLiteral("</style>"), QStringLiteral("<script>"), QStringLiteral("<title>"),
        QStringLiteral("<textarea>"), QStringLiteral("<plaintext>"), QStringLiteral("<select>"), QStringLiteral("<option>"),
        QStringLiteral("<o:p>"), QStringLiteral("</o:p>"), QStringLiteral("<v:shape id=x>"), QStringLiteral("&amp;"),
        QStringLiteral("&nbsp;"), QStringLiteral("&#x1F600;"), QStringLiteral("&#0;"), QStringLiteral("\r\n"),
        QStringLiteral("\n> "), QStringLiteral("\n-- \n"), QStringLiteral("\nOn x wrote:\n"), QStringLiteral("\nKimden: a\n"),
        QStringLiteral(" tarihinde "), QStringLiteral(" yazdı:"), QStringLiteral("<br>"), QStringLiteral("<template>"),
        QStringLiteral("<frameset>"), QStringLiteral("<![CDATA["), QStringLiteral("]]>"), QStringLiteral("<?x>"),
        QStringLiteral("\""), QStringLiteral("'"), QStringLiteral("="), QStringLiteral("<p class=a id=x>"),
        QStringLiteral("<span class=\"a b\">"), QStringLiteral("<h1>"), QStringLiteral("<pre>\n"), QStringLiteral("<form>"),
        QStringLiteral("</form>"), QStringLiteral("<nobr>"), QStringLiteral("<font color=red>"), QStringLiteral("<button>"),
        QStringLiteral("<caption>"), QStringLiteral("<colgroup>"), QStringLiteral("<col>"), QStringLiteral("<image>"),
        QStringLiteral("<isindex>"), QStringLiteral("<body>"), QStringLiteral("<html>"), QStringLiteral("</body>"),
        QStringLiteral("<annotation-xml encoding=text/html>"), QStringLiteral("<desc>"), QStringLiteral("</svg>"),
        QStringLiteral("<xmp>"), QStringLiteral("<iframe>"), QStringLiteral("<noscript>"), QStringLiteral("</x>"),
        QString(QChar(0)), QStringLiteral("😀"), QString(QChar(0xD800)), QString(QChar(0xDC00)), QStringLiteral("\u00a0"),
        QStringLiteral("…"), QStringLiteral("--"), QStringLiteral("\n"), QStringLiteral(" "),
    };
    return all;
}

class Mutator {
public:
    explicit Mutator(std::uint64_t seed) : rng_(seed) {}

    int pick(int n) { return n <= 0 ? 0 : int(rng_() % unsigned(n)); }
    std::uint64_t next() { return rng_(); }

    QString mutate(QString s, const std::vector<QString> &corpus)
    {
        const int steps = 1 + pick(6);
        for (int i = 0; i < steps; ++i) {
            const qsizetype at = s.isEmpty() ? 0 : pick(int(s.size()) + 1);
            switch (pick(9)) {
            case 0:
            case 1:
                s.insert(at, tokens()[pick(int(tokens().size()))]);
                break;
            case 2:
                s.remove(at, 1 + pick(64));
                break;
            case 3: { // a chunk repeated: nesting and long runs
                const QString chunk = s.mid(at, 1 + pick(48));
                const int times = pick(30) == 0 ? 1000 + pick(30000) : 1 + pick(20);
                if (!chunk.isEmpty() && chunk.size() * times < kMaxLength)
                    s.insert(at, chunk.repeated(times));
                break;
            }
            case 4: { // splice from another input
                const QString &other = corpus[std::size_t(pick(int(corpus.size())))];
                const qsizetype from = pick(int(other.size()) + 1);
                s.insert(at, other.mid(from, pick(512)));
                break;
            }
            case 5: { // one character changed
                static const char16_t special[] = {u'<', u'>', u'/', u'"', u'\'', u'=', u'&', u'!', u'-', 0, u' ',
                                                   u'\n', 0xA0, 0xD83D, 0xDE00, 0x131, u'a', u':', u'?'};
                if (!s.isEmpty())
                    s[qMin(at, s.size() - 1)] = QChar(special[pick(int(std::size(special)))]);
                break;
            }
            case 6: { // deep nesting of one token, sometimes numbered (distinct attributes)
                const QString token = tokens()[pick(int(tokens().size()))];
                const int times = pick(8) == 0 ? 1000 + pick(20000) : 10 + pick(600);
                QString nest;
                const bool numbered = pick(3) == 0;
                for (int k = 0; k < times && nest.size() < kMaxLength / 2; ++k)
                    nest += numbered ? QStringLiteral("<p><b id=%1>x</p>").arg(k) : token;
                s.insert(at, nest);
                break;
            }
            case 7:
                s.truncate(at);
                break;
            default: { // many attributes on one tag
                QString tag = QStringLiteral("<p");
                const int n = pick(8) == 0 ? pick(3000) : pick(300);
                for (int k = 0; k < n; ++k)
                    tag += QStringLiteral(" a%1=%2").arg(k).arg(pick(3));
                s.insert(at, tag + u'>');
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

QString readInput(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = f.readAll();
    if (path.endsWith(QStringLiteral(".utf16")))
        return QString(reinterpret_cast<const QChar *>(bytes.constData()), bytes.size() / 2);
    return QString::fromUtf8(bytes);
}

bool runOne(const QString &input, std::uint64_t seed)
{
    checkSeed.store(seed);
    current.store(&input);
    try {
        htmlfuzz::checkInput(input, seed);
    } catch (const std::exception &e) {
        writeCurrent();
        std::fprintf(stderr, "html_fuzz: %s (input written to %s; replay with --seed %llu --replay)\n", e.what(),
                     failurePath, static_cast<unsigned long long>(seed));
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
    double seconds = 25;
    std::uint64_t seed = std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    bool seedGiven = false;
    QString corpusDir = QStringLiteral(TOLVI_FUZZ_CORPUS);
    QStringList replay;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == u"--seconds" && i + 1 < argc) {
            seconds = QString::fromLocal8Bit(argv[++i]).toDouble();
        } else if (arg == u"--seed" && i + 1 < argc) {
            seed = QString::fromLocal8Bit(argv[++i]).toULongLong();
            seedGiven = true;
        } else if (arg == u"--corpus" && i + 1 < argc) {
            corpusDir = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == u"--replay") {
            while (i + 1 < argc)
                replay << QString::fromLocal8Bit(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: html_fuzz [--seconds N] [--seed S] [--corpus DIR] [--replay FILE...]\n");
            return 2;
        }
    }
    if (const QByteArray env = qgetenv("TOLVI_FUZZ_SECONDS"); !env.isEmpty())
        seconds = env.toDouble();
    std::snprintf(failurePath, sizeof failurePath, "html-fuzz-failure-%llu.utf16", static_cast<unsigned long long>(seed));
    installCrashHandler();

    if (!replay.isEmpty()) {
        bool ok = true;
        for (const QString &path : replay)
            ok = runOne(readInput(path), seedGiven ? seed : 1) && ok;
        return ok ? 0 : 1;
    }

    std::vector<QString> corpus;
    const QDir dir(corpusDir);
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name))
        corpus.push_back(readInput(dir.filePath(name)));
    if (corpus.empty()) {
        std::fprintf(stderr, "html_fuzz: empty corpus %s\n", qPrintable(corpusDir));
        return 2;
    }
    std::printf("html_fuzz: seed %llu, %zu corpus files, %.0f s\n", static_cast<unsigned long long>(seed),
                corpus.size(), seconds);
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
                std::fprintf(stderr, "html_fuzz: one input ran for %d s (written to %s; replay with --seed %llu --replay)\n",
                             kHangSeconds, failurePath, static_cast<unsigned long long>(checkSeed.load()));
                std::_Exit(3);
            }
        }
    });

    for (const QString &input : corpus) {
        if (!runOne(input, seed)) {
            finished = true;
            watchdog.join();
            return 1;
        }
    }
    Mutator mutator(seed);
    std::vector<QString> pool = corpus;
    QElapsedTimer timer;
    timer.start();
    long long runs = 0;
    bool ok = true;
    while (timer.elapsed() < qint64(seconds * 1000)) {
        const QString &base = pool[std::size_t(mutator.pick(int(pool.size())))];
        QString input = mutator.mutate(base, corpus);
        if (!runOne(input, mutator.next())) {
            ok = false;
            break;
        }
        ++runs;
        // Keep a few mutated inputs to mutate further (small ones: the big ones come back by
        // mutation anyway); the corpus stays.
        if (input.size() > 64 * 1024)
            continue;
        if (pool.size() < corpus.size() + 64)
            pool.push_back(std::move(input));
        else if (mutator.pick(4) == 0)
            pool[corpus.size() + std::size_t(mutator.pick(64))] = std::move(input);
    }
    finished = true;
    watchdog.join();
    std::printf("html_fuzz: %lld mutated inputs checked%s\n", runs, ok ? "" : ", failure found");
    return ok ? 0 : 1;
}
