// Mutation fuzzer for attachment text extraction. The seeds are small files of every format the
// extractor reads, written here (archives through tests/support/zip_writer). Each round mutates
// either the bytes of a file or the XML inside an archive, which is then packed again so that
// the XML readers behind the archive layer see the mutation, and runs the result through
// extract under several names and types, and through the readers themselves.
//
//   extract_fuzz [--seconds N] [--seed S] [--replay FILE...]
//
// TOLVI_FUZZ_SECONDS overrides --seconds. A failing or crashing input is written to
// extract-fuzz-failure-<seed>.bin in the working folder, with the name it was tried under on
// the first line; --replay FILE runs it again.

#include "search/attachment_text.h"
#include "support/zip_writer.h"

#include <QByteArray>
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
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr qsizetype kMaxLength = 1 << 20;
constexpr int kHangSeconds = 60;

struct Sample {
    QString filename;
    QString mime;
    QByteArray bytes;
    // For archives: the entries, so that a mutation can change the XML and pack again.
    QList<testzip::Entry> entries;
};

std::atomic<const Sample *> current{nullptr};
char failurePath[256] = "extract-fuzz-failure.bin";
std::atomic<long long> checksDone{0};

void writeCurrent()
{
    const Sample *sample = current.load();
    if (!sample)
        return;
    const int fd = ::open(failurePath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return;
    const QByteArray data = sample->filename.toUtf8() + '\n' + sample->mime.toUtf8() + '\n' + sample->bytes;
    const char *p = data.constData();
    std::size_t left = std::size_t(data.size());
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n <= 0)
            break;
        p += n;
        left -= std::size_t(n);
    }
    ::close(fd);
}

extern "C" void onCrash(int signal)
{
    writeCurrent();
    const char message[] = "extract_fuzz: crash; input written\n";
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

std::vector<Sample> seeds()
{
    const QByteArray para = "<w:p><w:r><w:t>Merhaba &amp; d\xc3\xbcnya</w:t><w:tab/><w:br/></w:r></w:p>";
    const QByteArray slide = "<p:sld><a:p><a:r><a:t>Slayt &#x131; &#65;</a:t></a:r><a:br/></a:p></p:sld>";
    const QByteArray sheet = "<worksheet><sheetData><row><c t=\"s\"><v>0</v></c><c><v>3.5</v></c></row></sheetData></worksheet>";
    const QByteArray strings = "<sst><si><t>\xc3\x9cr\xc3\xbcn</t></si><si><t>Fiyat</t></si></sst>";
    const QByteArray odf = "<office:text><text:h>Ba\xc5\x9fl\xc4\xb1k</text:h><text:p>a<text:tab/>b<text:line-break/>c</text:p>"
                           "<table:table-cell><text:p>h\xc3\xbc" "cre</text:p></table:table-cell></office:text>";
    std::vector<Sample> all;
    auto archive = [&all](const QString &name, QList<testzip::Entry> entries) {
        all.push_back({name, QString(), testzip::make(entries), entries});
    };
    archive(QStringLiteral("a.docx"), {{"word/document.xml", para}, {"word/header1.xml", para}, {"word/footer2.xml", para}});
    archive(QStringLiteral("a.pptx"), {{"ppt/slides/slide1.xml", slide}, {"ppt/slides/slide10.xml", slide},
                                       {"ppt/notesSlides/notesSlide2.xml", slide}});
    archive(QStringLiteral("a.xlsx"), {{"xl/sharedStrings.xml", strings}, {"xl/worksheets/sheet1.xml", sheet}});
    archive(QStringLiteral("a.odt"), {{"mimetype", "application/vnd.oasis.opendocument.text", true}, {"content.xml", odf}});
    archive(QStringLiteral("a.ods"), {{"content.xml", odf, true}});
    all.push_back({QStringLiteral("a.rtf"), QString(),
                   R"({\rtf1\ansi\ansicpg1254{\fonttbl{\f0 Arial;}}{\*\generator x;}\uc1 G\'fcnayd\'fdn \u351?ehir\par)"
                   R"({\uc2\u-10179\'3f\'3f\u-8704??}\tab \{\}\\\~\bin2 xy son\line})",
                   {}});
    all.push_back({QStringLiteral("a.eml"), QStringLiteral("message/rfc822"),
                   "From: =?UTF-8?B?QXnFn2U=?= <a@example.com>, b@example.com\r\nSubject: Konu\r\nMIME-Version: 1.0\r\n"
                   "Content-Type: multipart/alternative; boundary=x\r\n\r\n--x\r\nContent-Type: text/html; charset=iso-8859-9\r\n\r\n"
                   "<p>G\xfcnayd\xfdn</p>\r\n--x--\r\n",
                   {}});
    all.push_back({QStringLiteral("a.xml"), QString(), "<?xml version=\"1.0\"?><a>bir &lt;iki&gt; &#x41;</a>\n  <b>\xc3\xbc\xc3\xa7</b>", {}});
    all.push_back({QStringLiteral("a.html"), QString(), "<html><head><title>t</title></head><body><ul><li>bir</li></ul></body></html>", {}});
    all.push_back({QStringLiteral("a.txt"), QString(), "Latin-1 G\xfcnayd\xfdn sat\xfdr\tve\r\n\r\n\r\nbo\xfe" "luk", {}});
    all.push_back({QStringLiteral("a.pdf"), QString(), "%PDF-1.4\n1 0 obj<</Length 20>>stream\nBT (Merhaba) Tj ET\nendstream\nendobj\n", {}});
    return all;
}

const QList<QByteArray> &tokens()
{
    static const QList<QByteArray> all = {
        "\\'fc", "\\'", "\\u351?", "\\u-10179?", "\\u99999999", "\\uc0", "\\uc5", "\\ansicpg932", "\\ansicpg1", "{\\*", "{", "}",
        "\\par ", "\\tab", "\\bin999999 ", "\\\\", "\\", "<w:p>", "</w:p>", "<w:tab/>", "<w:br/>", "</c>", "</row>", "<v>",
        "</v>", "<", ">", "/>", "&#x", "&#", "&amp;", "&lt;", ";", "&#x110000;", "&#1114111;", "<?xml", "?>", "PK\x03\x04",
        "PK\x01\x02", "PK\x05\x06", "stream\n", "endstream", "\xc3", "\xff", "\xfd", "\xef\xbf\xbd", QByteArray(1, '\0'),
        "\r\n", "\n\n\n", "  ", "\x01", "1 ", "a ", "=?UTF-8?B?", "?=", "\r\n--x\r\n", "Content-Type: text/plain\r\n",
    };
    return all;
}

class Mutator {
public:
    explicit Mutator(std::uint64_t seed) : rng_(seed) {}

    int pick(int n) { return n <= 0 ? 0 : int(rng_() % unsigned(n)); }

    QByteArray mutateBytes(QByteArray s, const std::vector<Sample> &pool)
    {
        const int steps = 1 + pick(6);
        for (int i = 0; i < steps; ++i) {
            const qsizetype at = s.isEmpty() ? 0 : pick(int(s.size()) + 1);
            switch (pick(7)) {
            case 0:
            case 1:
                s.insert(at, tokens()[pick(int(tokens().size()))]);
                break;
            case 2:
                s.remove(at, 1 + pick(32));
                break;
            case 3: { // a chunk repeated: long runs, deep nesting
                const QByteArray chunk = s.mid(at, 1 + pick(24));
                const int times = pick(20) == 0 ? 1000 + pick(20000) : 1 + pick(20);
                if (!chunk.isEmpty() && chunk.size() * times < kMaxLength)
                    s.insert(at, chunk.repeated(times));
                break;
            }
            case 4: { // splice from another sample
                const QByteArray &other = pool[std::size_t(pick(int(pool.size())))].bytes;
                s.insert(at, other.mid(pick(int(other.size()) + 1), pick(256)));
                break;
            }
            case 5:
                if (!s.isEmpty())
                    s[qMin(at, s.size() - 1)] = char(pick(256));
                break;
            default:
                s.truncate(at);
                break;
            }
            if (s.size() > kMaxLength)
                s.truncate(kMaxLength);
        }
        return s;
    }

    std::uint64_t next() { return rng_(); }

private:
    std::mt19937_64 rng_;
};

void fail(const char *what)
{
    throw std::logic_error(what);
}

void checkText(const QString &text)
{
    if (text.size() > AttachmentText::kMaxChars)
        fail("text longer than the limit");
    if (text.isEmpty())
        return;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u <= 0x08 || u == 0x0B || u == 0x0C || (u >= 0x0E && u <= 0x1F) || u == 0x7F || u == 0xFFFD)
            fail("control or replacement character left in the text");
    }
    if (text.contains(QStringLiteral("\n\n\n")) || text.contains(QStringLiteral("  ")) || text.contains(u'\t'))
        fail("white space not folded");
    if (text.front().isSpace() || (text.size() < AttachmentText::kMaxChars && text.back().isSpace()))
        fail("white space at an end");
    // A lone surrogate may come from the input; a cut text never ends in a high one.
    if (text.size() == AttachmentText::kMaxChars && text.back().isHighSurrogate())
        fail("surrogate pair split");
}

// Readers may throw on malformed input; anything but a standard exception is a fault.
template <typename F>
void reader(F f)
{
    try {
        f();
    } catch (const std::exception &) {
    }
}

void checkSample(const Sample &sample)
{
    using namespace AttachmentText;
    checkText(extract(sample.filename, sample.mime, sample.bytes));
    for (const char *name : {"x.txt", "x.rtf", "x.docx", "x.xlsx", "x.pptx", "x.odp", "x.eml", "x.xml", "x.htm"})
        checkText(extract(QString::fromLatin1(name), QString(), sample.bytes));
    const QString text = QString::fromUtf8(sample.bytes);
    reader([&] { rtf(text); });
    reader([&] { xmlText(text); });
    reader([&] { entities(text); });
    (void)decodeText(sample.bytes);
    (void)natural(text);
    (void)clean(text, text.left(text.size() / 2));
}

bool runOne(const Sample &sample)
{
    current.store(&sample);
    try {
        checkSample(sample);
    } catch (const std::exception &e) {
        writeCurrent();
        std::fprintf(stderr, "extract_fuzz: %s (input written to %s)\n", e.what(), failurePath);
        current.store(nullptr);
        return false;
    }
    current.store(nullptr);
    ++checksDone;
    return true;
}

Sample readReplay(const QString &path)
{
    QFile f(path);
    Sample s;
    if (!f.open(QIODevice::ReadOnly))
        return s;
    s.filename = QString::fromUtf8(f.readLine()).trimmed();
    s.mime = QString::fromUtf8(f.readLine()).trimmed();
    s.bytes = f.readAll();
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    double seconds = 15;
    std::uint64_t seed = std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    QStringList replay;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == u"--seconds" && i + 1 < argc) {
            seconds = QString::fromLocal8Bit(argv[++i]).toDouble();
        } else if (arg == u"--seed" && i + 1 < argc) {
            seed = QString::fromLocal8Bit(argv[++i]).toULongLong();
        } else if (arg == u"--replay") {
            while (i + 1 < argc)
                replay << QString::fromLocal8Bit(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: extract_fuzz [--seconds N] [--seed S] [--replay FILE...]\n");
            return 2;
        }
    }
    if (const QByteArray env = qgetenv("TOLVI_FUZZ_SECONDS"); !env.isEmpty())
        seconds = env.toDouble();
    std::snprintf(failurePath, sizeof failurePath, "extract-fuzz-failure-%llu.bin", static_cast<unsigned long long>(seed));
    installCrashHandler();

    if (!replay.isEmpty()) {
        bool ok = true;
        for (const QString &path : replay)
            ok = runOne(readReplay(path)) && ok;
        return ok ? 0 : 1;
    }

    const std::vector<Sample> corpus = seeds();
    std::printf("extract_fuzz: seed %llu, %zu seeds, %.0f s\n", static_cast<unsigned long long>(seed), corpus.size(), seconds);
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
                std::fprintf(stderr, "extract_fuzz: one input ran for %d s (written to %s)\n", kHangSeconds, failurePath);
                std::_Exit(3);
            }
        }
    });

    bool ok = true;
    for (const Sample &sample : corpus)
        ok = ok && runOne(sample);
    Mutator mutator(seed);
    std::vector<Sample> pool = corpus;
    QElapsedTimer timer;
    timer.start();
    long long runs = 0;
    while (ok && timer.elapsed() < qint64(seconds * 1000)) {
        const Sample &base = pool[std::size_t(mutator.pick(int(pool.size())))];
        Sample sample = base;
        if (!base.entries.isEmpty() && mutator.pick(2) == 0) {
            // Mutate one part of the archive and pack it again.
            const int k = mutator.pick(int(base.entries.size()));
            sample.entries[k].data = mutator.mutateBytes(base.entries[k].data, pool);
            if (mutator.pick(8) == 0)
                sample.entries[k].name = QString::fromUtf8(mutator.mutateBytes(base.entries[k].name.toUtf8(), pool));
            try {
                sample.bytes = testzip::make(sample.entries);
            } catch (const std::exception &) {
                continue; // a mutated name libzip refuses to write
            }
        } else {
            sample.bytes = mutator.mutateBytes(base.bytes, pool);
            sample.entries.clear();
        }
        ok = runOne(sample);
        ++runs;
        if (sample.bytes.size() > 64 * 1024)
            continue;
        if (pool.size() < corpus.size() + 64)
            pool.push_back(std::move(sample));
        else if (mutator.pick(4) == 0)
            pool[corpus.size() + std::size_t(mutator.pick(64))] = std::move(sample);
    }
    finished = true;
    watchdog.join();
    std::printf("extract_fuzz: %lld mutated inputs checked%s\n", runs, ok ? "" : ", failure found");
    return ok ? 0 : 1;
}
