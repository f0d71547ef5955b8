// tolvi_html_worker: parses HTML for the program in a process of its own, so that libgumbo
// failing its own assertions on hostile markup ends this process and not the program. It reads
// requests from standard input and writes each answer to standard output in the frames of
// html/tree_wire.h, one request at a time, until its input ends. The program starts it, gives
// each request a deadline and starts it again after it died (html/worker_parser.h).
//
// Limits of its own: an address space of kAddressSpace bytes for the whole process, and for
// each request the CPU seconds the request names (the kernel ends the process past them).
#include "html/gumbo_parse.h"
#include "html/tree_wire.h"

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr rlim_t kAddressSpace = rlim_t(2) << 30;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kAddressSanitizer = false;
#endif

// Moves size bytes with step (a read or a write), as many calls as it takes.
template <typename Step>
bool transfer(std::size_t size, Step step)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = step(done, size - done);
        if (n > 0)
            done += std::size_t(n);
        else if (n == 0 || errno != EINTR)
            return false;
    }
    return true;
}

bool readAll(char *data, std::size_t size)
{
    return transfer(size, [&](std::size_t at, std::size_t left) { return ::read(0, data + at, left); });
}

bool writeAll(const char *data, std::size_t size)
{
    return transfer(size, [&](std::size_t at, std::size_t left) { return ::write(1, data + at, left); });
}

void limit(int resource, rlim_t soft)
{
    rlimit current{};
    if (::getrlimit(resource, &current) != 0)
        return;
    current.rlim_cur = current.rlim_max == RLIM_INFINITY ? soft : std::min(soft, current.rlim_max);
    ::setrlimit(resource, &current);
}

// The CPU time used so far plus the request's share, in whole seconds.
void limitCpu(std::uint32_t seconds)
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const rlim_t used = rlim_t(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + 1;
    limit(RLIMIT_CPU, used + std::max<std::uint32_t>(seconds, 1));
}

QByteArray answer(const html::wire::Request &request)
{
    if (request.kind == html::wire::Kind::Fragment)
        return html::wire::encodeNodes(html::detail::parseFragmentInProcess(request.text, request.context));
    return html::wire::encodeDocument(*html::detail::parseInProcess(request.text));
}

// An input that lets the tests hang a worker at will.
void testHook(const QString &text)
{
    if (text.startsWith(QStringLiteral("\x01hang"))) {
        for (;;)
            ::pause();
    }
}

} // namespace

int main(int argc, char **argv)
{
    const bool hooks = argc > 1 && std::strcmp(argv[1], "--test-hooks") == 0;
    limit(RLIMIT_CORE, 0); // an abort on hostile input leaves no core file behind
    // (An address-sanitizer build reserves far more address space than it uses.)
    if (!kAddressSanitizer)
        limit(RLIMIT_AS, kAddressSpace);
    std::signal(SIGPIPE, SIG_IGN);
    for (;;) {
        char header[html::wire::kHeaderSize];
        if (!readAll(header, sizeof header))
            return 0; // the program closed our input
        const auto length = html::wire::payloadLength(QByteArrayView(header, qsizetype(sizeof header)));
        if (!length)
            return 2;
        QByteArray payload(qsizetype(*length), Qt::Uninitialized);
        if (!readAll(payload.data(), *length))
            return 0;
        const auto request = html::wire::decodeRequest(payload);
        if (!request)
            return 2;
        payload.clear();
        if (hooks)
            testHook(request->text);
        limitCpu(request->cpuSeconds);
        const QByteArray frame = answer(*request);
        if (!writeAll(frame.constData(), std::size_t(frame.size())))
            return 0;
    }
}
